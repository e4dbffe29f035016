// The trace file named by HX_TRACE_FILE: when it is opened, what it may be, and how large it
// may grow. The facility reads its settings once per process, so every case traces in a
// child process of its own, with its own environment; the child is stopped by an alarm if it
// hangs, so no case can wait for ever.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/ras1.h"
#include "tests/support/files.h"
#include "tests/support/scratchdir.h"

namespace
{

// How a child ended. When a signal killed it, exited is false and code stays -1, which no exit
// status can equal.
struct ChildRun {
    bool exited = false; // exited normally (not killed)
    int code = -1;
    std::string err; // what it wrote on standard error
};

// Runs `body` in a child with HX_TRACE=`levels`, HX_TRACE_FILE=`file` and the other
// settings given (name, value), standard error going to a file.
ChildRun traceInChild(const hxtest::ScratchDir &dir, const char *levels, const std::string &file,
                      std::vector<std::pair<const char *, std::string>> settings,
                      const std::function<void()> &body)
{
    const std::string errPath = dir.file("child.err");
    // The child gets a copy of this process, including settings the facility has already read, so
    // nothing in the parent may trace before the fork. A failed EXPECT inside `body` would stay in
    // the child; bodies therefore only trace, and the parent does the checking.
    const pid_t pid = fork();
    if (pid == 0) {
        // SIGALRM is not handled, so after ten seconds it kills the child and the run counts as
        // not exited.
        alarm(10);
        // 99 sets a failed redirection apart from the 0 of a finished body.
        if (!std::freopen(errPath.c_str(), "w", stderr))
            _exit(99);
        // The child inherits the environment the tests were started with, so "no levels" has to
        // remove the variable. All settings must be in place before `body` makes the first trace
        // call.
        if (levels != nullptr)
            setenv("HX_TRACE", levels, 1);
        else
            unsetenv("HX_TRACE");
        setenv("HX_TRACE_FILE", file.c_str(), 1);
        for (const auto &s : settings)
            setenv(s.first, s.second.c_str(), 1);
        body();
        // _exit does not flush stdio, hence the explicit flush. It also skips the exit handlers
        // and output buffers copied from the parent, which would otherwise run or be written
        // twice.
        std::fflush(stderr);
        _exit(0);
    }
    ChildRun run;
    int status = 0;
    // Waiting comes before reading, so the error file is complete when it is read below.
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    run.exited = WIFEXITED(status);
    run.code = run.exited ? WEXITSTATUS(status) : -1;
    run.err = hxtest::readFile(errPath);
    return run;
}

// Traces `count` numbered lines, each with `width` filler bytes. The unit's name and the 7 passed
// as line number give the "[fileUnit:7]" that the tests search for.
void traceLines(int count, int width)
{
    static RAS1_Unit unit = RAS1_UNIT_INIT("fileUnit");
    const std::string value(static_cast<std::size_t>(width), 'v');
    // With errors not traced, nothing is printed, so the facility gets no reason to open its file.
    if ((RAS1_Sync(&unit) & RAS1_FLAG_ERROR) == 0)
        return;
    for (int i = 0; i < count; ++i)
        RAS1_Printf(&unit, 7, "line %06d %s", i, value.c_str());
}

// Gives -1 for a file that cannot be examined, so a check for an upper limit alone also accepts a
// missing file.
off_t sizeOf(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

TEST(TraceFile, IsCreatedOnlyWhenSomethingIsTracedWithModeSixHundred)
{
    hxtest::ScratchDir dir;
    const std::string file = dir.file("trace.log");
    ChildRun quiet = traceInChild(dir, nullptr, file, {}, [] { traceLines(3, 10); });
    EXPECT_EQ(quiet.code, 0);
    EXPECT_FALSE(hxtest::fileExists(file)) << "tracing is off";

    // With an empty umask the mode asked for at creation is the mode the file gets, so 0600 cannot
    // be owed to the caller's umask. The change stays in the child.
    ChildRun traced = traceInChild(dir, "error", file, {}, [] {
        umask(0);
        traceLines(3, 10);
    });
    EXPECT_EQ(traced.code, 0);
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(hxtest::readFile(file).find("[fileUnit:7] line 000002"), std::string::npos);
    EXPECT_EQ(traced.err, "");
}

TEST(TraceFile, WhatIsNotAPlainFileOfTheUserIsRefusedAndTheLinesGoToStandardError)
{
    hxtest::ScratchDir dir;
    const std::string target = dir.file("target");
    // The text is compared at the end; a line traced through the link would alter it.
    hxtest::writeFile(target, "mine\n");
    ASSERT_EQ(symlink(target.c_str(), dir.file("link").c_str()), 0);
    // Nobody reads this fifo, and a plain open for writing would block on it; the alarm turns such
    // a hang into a failure.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("directory").c_str(), 0700), 0);

    const struct {
        const char *name;
        const char *why;
    } cases[] = {
        {"link", "symbolic link"},
        {"fifo", "not a regular file"},
        {"directory", ""},
    };
    for (const auto &c : cases) {
        ChildRun run = traceInChild(dir, "error", dir.file(c.name), {}, [] { traceLines(2, 10); });
        EXPECT_TRUE(run.exited) << c.name << ": the child hung or was killed";
        // A refused file must not stop the program: the child still runs to its normal end.
        EXPECT_EQ(run.code, 0) << c.name;
        EXPECT_NE(run.err.find("trace: cannot use HX_TRACE_FILE"), std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << c.name << ": " << run.err;
        // This is the second of the two lines, so tracing goes on after the refusal has been
        // reported.
        EXPECT_NE(run.err.find("[fileUnit:7] line 000001"), std::string::npos) << c.name;
    }
    EXPECT_EQ(hxtest::readFile(target), "mine\n") << "the link's target is left alone";
}

TEST(TraceFile, AFileOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    hxtest::ScratchDir dir;
    const std::string file = dir.file("planted.log");
    hxtest::writeFile(file, "");
    // The test runs as user 0 here, so any other id makes the file someone else's.
    ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    ChildRun run = traceInChild(dir, "error", file, {}, [] { traceLines(1, 10); });
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.err.find("belongs to another user"), std::string::npos) << run.err;
    EXPECT_EQ(hxtest::readFile(file), "");
}

TEST(TraceFile, IsRotatedOnceWhenItReachesItsLimit)
{
    hxtest::ScratchDir dir;
    const std::string file = dir.file("trace.log");
    // An older file is already there, so rotation has to replace it rather than find the name
    // free.
    hxtest::writeFile(file + ".1", "the oldest lines\n");
    ChildRun run = traceInChild(dir, "error", file, {{"HX_TRACE_FILE_MAX", "8K"}},
                                [] { traceLines(400, 100); });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_GT(sizeOf(file), 0);
    EXPECT_LE(sizeOf(file), 8192);
    // More than half the limit shows that the file was nearly filled before it was moved aside,
    // not cut short.
    EXPECT_GT(sizeOf(file + ".1"), 4096) << "the previous file is kept whole";
    EXPECT_LE(sizeOf(file + ".1"), 8192);
    EXPECT_FALSE(hxtest::fileExists(file + ".2"));
    EXPECT_NE(hxtest::readFile(file).find("line 000399"), std::string::npos)
        << "the newest line is in the current file";
    EXPECT_EQ(hxtest::readFile(file + ".1").find("the oldest lines"), std::string::npos);
}

TEST(TraceFile, StaysWithinTheFileSizeLimitInsteadOfStoppingTheProgram)
{
    hxtest::ScratchDir dir;
    const std::string file = dir.file("trace.log");
    ChildRun run = traceInChild(dir, "error", file, {{"HX_TRACE_FILE_MAX", "1G"}}, [] {
        // The process limit of 16384 bytes lies far below the 1G setting, so it is met first; 2000
        // lines need at least 224000 bytes. A write beyond it raises SIGXFSZ, which by default
        // kills the process. Set in the child, the limit does not touch the test program.
        struct rlimit limit = {16384, 16384};
        setrlimit(RLIMIT_FSIZE, &limit);
        traceLines(2000, 100);
    });
    EXPECT_TRUE(run.exited) << "killed by SIGXFSZ?";
    EXPECT_EQ(run.code, 0);
    EXPECT_LE(sizeOf(file), 16384);
    EXPECT_LE(sizeOf(file + ".1"), 16384);
}

TEST(TraceFile, ABadSizeSettingFallsBackToTheDefault)
{
    hxtest::ScratchDir dir;
    const std::string file = dir.file("trace.log");
    // One of each kind: no number, a negative one, an unknown suffix, and a value of about 10^20
    // bytes, more than 64 bits can hold.
    for (const char *setting : {"big", "-5", "12Q", "99999999999G"}) {
        ChildRun run = traceInChild(dir, "error", file, {{"HX_TRACE_FILE_MAX", setting}},
                                    [] { traceLines(1, 10); });
        EXPECT_EQ(run.code, 0) << setting;
        EXPECT_NE(run.err.find("is not a size"), std::string::npos) << setting << ": " << run.err;
    }
    // The runs share one file, and the line in it shows that a bad size is only reported and does
    // not turn the file off.
    EXPECT_NE(hxtest::readFile(file).find("line 000000"), std::string::npos);
}

} // namespace
