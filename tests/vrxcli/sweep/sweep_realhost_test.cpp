// The allocation-failure sweep of the listing command against the real host services and a
// real hub file: the N-th allocation anywhere fails — in the module, the request service, the
// embedded hub client, the hub's request reader and query parser, SQLite, the answer writer
// and parser, the listing writers and the catalogues — for N = 1, 2, ... until a run
// completes without the failure happening.
//
// Each run happens in a forked child (fresh module and session) that warms up (a whole run
// with nothing failing: stdio, the dynamic loader, SQLite and the trace facility are set up
// afterwards), forgets the catalogues (so that they are read again, under the sweep), takes
// the count of live blocks, loads the module, runs the path with the allocator armed, unloads
// the module, ends the session, forgets the catalogues again and counts once more. The
// listing goes to a file, the messages to another. The parent checks each run:
//   - the child ended normally and no exception left the module;
//   - nothing leaked and nothing was written past the message buffer;
//   - the run ended exactly as the run without failures did (code, listing, message reference
//     and the messages on standard error, trace lines aside), or as running out of memory is
//     documented to end: hxcli's exit (75 when the host recorded running out, else the
//     command's code) is not 0, the listing is none or the whole one, and the command said
//     why: "099E@S" with code 8 (it ran out itself, or a request failed), or the host
//     recorded that it ran out (whatever the command then reported).
// The warm-up runs twice, and also asks the user database for an unknown user (see there).

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/hostsvc.h"
#include "platform/hostsvc/hxlisting.h"
#include "platform/hostsvc/hxresources.h"
#include "platform/hostsvc/hxsession.h"
#include "tests/support/files.h"
#include "tests/support/hubfiles.h"
#include "tests/support/scratchdir.h"
#include "tests/support/streamcapture.h"
#include "tests/vrxcli/clitest.h"
#include "tests/vrxcli/sweep/failingalloc.h"
#include "tests/vrxcli/sweep/loadedmodule.h"

#ifndef SWEEP_MODULE_PATH
#error "SWEEP_MODULE_PATH names the module to load"
#endif
#ifndef SWEEP_RESOURCE_DIR
#error "SWEEP_RESOURCE_DIR names the resource files"
#endif

namespace
{

const char kModulePath[] = SWEEP_MODULE_PATH;
const char kOutOfMemory[] = "099E@S";
const int kOutOfMemoryCode = 8;
const int kExitOutOfMemory = 75; /* hxcli's exit when the host recorded running out */

const char kHv[] = "00000000800000000000000000000000";
const char kWv[] = "00000000000400000000000000000000";
const char kKp[] = "00000000000000000000200000000000";
const char kGx[] = "00000000000000000000000001000000";
const char kGz[] = "00000000000000000000000001000001";

/* A hub, a remote server srvA, agents on hostA and hostB, and a subnode agent gx1 under srvA
 * with its subnode sub1. */
const std::vector<hxtest::System> kSystems = {
    {"HUB", kHv, "HV", "06.30", "LVL=02", "Y", "HUB", "ip.pipe:#10.1.0.1[1918]<NM>hub</NM>"},
    {"srvA", kHv, "HV", "06.30", "LVL=01", "Y", "HUB", "ip.pipe:#10.1.1.1[1918]<NM>hostS</NM>"},
    {"hostA:WV", kWv, "WV", "06.30", "LVL=03", "Y", "srvA",
     "ip.pipe:#10.1.2.3[1918]<NM>hostA</NM>"},
    {"hostB:KP", kKp, "KP", "06.20", "level two", "N", "HUB",
     "ip.pipe:#10.1.2.4[1918]<NM>hostB</NM>"},
    {"gx1", kGx, "GX", "06.30", "LVL=02", "Y", "srvA", "ip.pipe:#10.1.2.3[1930]<NM>hostA</NM>"},
    {"sub1", kGz, "GZ", "06.30", "", "Y", "gx1", "ip.pipe:#10.1.2.3[1930]<NM>vm1</NM>"},
};

struct Path {
    const char *name;
    std::vector<std::string> args;
};

std::ostream &operator<<(std::ostream &out, const Path &path)
{
    return out << path.name;
}

/* The message buffer, with a sentinel after it; static, so that it is no allocation. */
const char kSentinel[] = "sentinel-after-the-message-buffer";
char messageArea[HX_MSGBUF_SIZE + sizeof kSentinel];

/* What one run left. */
struct Observed {
    std::string abnormal; /* how the child ended, when not normally; or what escaped */
    bool injected = false;
    unsigned long attempts = 0;
    long leaked = 0;
    bool sentinelIntact = false;
    bool hostOutOfMemory = false; /* hx::session().outOfMemory, read before end() */
    int rc = -999;
    std::string msg;
    std::string out, err; /* standard output and standard error */
};

/* The fixed-size part of a child's report. */
struct Report {
    char escaped[64];
    int injected;
    unsigned long attempts;
    long leaked;
    int sentinelIntact;
    int hostOutOfMemory;
    int rc;
    char msg[256];
};

/* Loads the module, runs the path and unloads it; ends the session. `report` (when given)
 * takes what the run left. */
bool runOnce(const Path &path, unsigned long failAt, Report *report)
{
    hx::Session &session = hx::session();
    clitest::Argv argv(path.args);
    char *msgBuf = messageArea;
    std::memset(messageArea, 0, HX_MSGBUF_SIZE);
    std::memcpy(messageArea + HX_MSGBUF_SIZE, kSentinel, sizeof kSentinel);
    char completion = 'N', queryReady = 'N';
    bool loaded = false;
    {
        sweep::LoadedModule module(kModulePath);
        loaded = module.loaded();
        if (loaded) {
            const char *escaped = "";
            int rc = -999;
            failalloc::arm(failAt);
            try {
                rc = module.exports().listsystems(argv.argc(), argv.argv(), &msgBuf, nullptr, 0,
                                                  nullptr, &completion, &queryReady, nullptr);
            } catch (const std::exception &) {
                escaped = "a std::exception left the module";
            } catch (...) {
                escaped = "an exception left the module";
            }
            failalloc::disarm();
            if (report != nullptr) {
                std::snprintf(report->escaped, sizeof report->escaped, "%s", escaped);
                report->injected = failalloc::injected() ? 1 : 0;
                report->attempts = failalloc::attempts();
                report->rc = rc;
                report->sentinelIntact =
                    msgBuf == messageArea &&
                    std::memcmp(messageArea + HX_MSGBUF_SIZE, kSentinel, sizeof kSentinel) == 0;
                report->hostOutOfMemory = session.outOfMemory ? 1 : 0;
                std::snprintf(report->msg, sizeof report->msg, "%.*s", 255, messageArea);
            }
        } else if (report != nullptr) {
            std::snprintf(report->escaped, sizeof report->escaped, "cannot load the module");
        }
    }
    session.end();
    std::fflush(stdout);
    std::fflush(stderr);
    return loaded;
}

/* Points standard output and standard error at the files named (or /dev/null). */
bool redirect(const char *out, const char *err)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const int o = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool ok =
        o >= 0 && e >= 0 && ::dup2(o, STDOUT_FILENO) >= 0 && ::dup2(e, STDERR_FILENO) >= 0;
    if (o >= 0)
        ::close(o);
    if (e >= 0)
        ::close(e);
    return ok;
}

int childMain(const Path &path, const std::string &hub, const std::string &dir,
              unsigned long failAt, int fd)
{
    hx::Session &session = hx::session();
    session.hubPath = hub;
    session.resourceDir = SWEEP_RESOURCE_DIR;
    session.output = hx::findListingFormat("csv");
    if (session.output == nullptr || !redirect("/dev/null", "/dev/null"))
        return 3;
    // The warm-up, twice: the dynamic loader keeps its table for finding objects in two
    // segments that it allocates in turn, so only a second load leaves it at its steady size.
    for (int warmUp = 0; warmUp < 2; ++warmUp) {
        if (!runOnce(path, failalloc::kNever, nullptr))
            return 3;
    }
    // The user database loads its later sources (nsswitch.conf) only when an earlier one does
    // not answer, and keeps them loaded: a user no source knows has every one loaded now.
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[16384];
    (void)getpwuid_r(static_cast<uid_t>(-2), &entry, buffer, sizeof buffer, &found);
    hx::forgetCatalogues();
    if (!redirect((dir + "/out").c_str(), (dir + "/err").c_str()))
        return 3;

    const long baseline = failalloc::liveBlocks();
    Report report{};
    runOnce(path, failAt, &report);
    hx::forgetCatalogues();
    report.leaked = failalloc::liveBlocks() - baseline;
    return ::write(fd, &report, sizeof report) == static_cast<ssize_t>(sizeof report) ? 0 : 4;
}

/* `text` without its trace lines (HX_TRACE_FILE=/dev/null is no file for traces, so they go
 * to standard error), which name the time. */
std::string withoutTraceLines(const std::string &text)
{
    static const std::regex traceLine(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+ \[)");
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (!std::regex_search(line, traceLine))
            kept += line;
        start = end;
    }
    return kept;
}

std::string describeStatus(int status)
{
    if (WIFSIGNALED(status))
        return "the child was killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "the child exited with " + std::to_string(WEXITSTATUS(status));
    return "";
}

Observed observe(const Path &path, const std::string &hub, unsigned long failAt)
{
    Observed o;
    hxtest::ScratchDir dir;
    int fds[2];
    if (::pipe(fds) != 0) {
        o.abnormal = "no pipe";
        return o;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        o.abnormal = "no fork";
        return o;
    }
    if (child == 0) {
        ::close(fds[0]);
        const int code = childMain(path, hub, dir.path(), failAt, fds[1]);
        ::_exit(code); // no exit handlers: nothing of the test framework runs in the child
    }
    ::close(fds[1]);
    Report report{};
    ssize_t got = 0;
    while ((got = ::read(fds[0], &report, sizeof report)) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    o.out = hxtest::readFile(dir.file("out"));
    o.err = withoutTraceLines(hxtest::readFile(dir.file("err")));
    o.abnormal = describeStatus(status);
    if (o.abnormal.empty() && got != static_cast<ssize_t>(sizeof report))
        o.abnormal = "incomplete report";
    if (!o.abnormal.empty())
        return o;
    o.abnormal = report.escaped;
    o.injected = report.injected != 0;
    o.attempts = report.attempts;
    o.leaked = report.leaked;
    o.sentinelIntact = report.sentinelIntact != 0;
    o.hostOutOfMemory = report.hostOutOfMemory != 0;
    o.rc = report.rc;
    o.msg = report.msg;
    return o;
}

std::string show(const Observed &o)
{
    return "rc " + std::to_string(o.rc) + ", message [" + o.msg + "], host out of memory " +
           (o.hostOutOfMemory ? "yes" : "no") + "\n  stdout [" + o.out + "]\n  stderr [" + o.err +
           "]";
}

testing::AssertionResult clean(const Observed &o)
{
    std::vector<std::string> wrong;
    if (!o.abnormal.empty())
        wrong.push_back(o.abnormal);
    if (o.leaked != 0)
        wrong.push_back(std::to_string(o.leaked) + " blocks leaked");
    if (!o.sentinelIntact)
        wrong.push_back("written past the message buffer, or its pointer replaced");
    if (wrong.empty())
        return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    for (const std::string &w : wrong)
        failure << "\n  - " << w;
    return failure << "\n  " << show(o);
}

bool sameEnd(const Observed &a, const Observed &b)
{
    return a.rc == b.rc && a.msg == b.msg && a.out == b.out && a.err == b.err &&
           a.hostOutOfMemory == b.hostOutOfMemory;
}

/* The run ended as running out of memory is documented to end. */
testing::AssertionResult endedOutOfMemory(const Observed &run, const Observed &complete)
{
    std::vector<std::string> wrong;
    const int exitCode = run.hostOutOfMemory ? kExitOutOfMemory : run.rc;
    if (exitCode == 0)
        wrong.push_back("ended with 0");
    if (!run.out.empty() && run.out != complete.out)
        wrong.push_back("a part of the listing, or another one");
    if (!run.hostOutOfMemory && !(run.rc == kOutOfMemoryCode && run.msg == kOutOfMemory))
        wrong.push_back("neither the command's out-of-memory end nor the host's record of it");
    if (wrong.empty())
        return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "neither the complete run's end nor out of memory:";
    for (const std::string &w : wrong)
        failure << "\n  - " << w;
    return failure << "\nthis run:\n  " << show(run) << "\nthe complete run:\n  " << show(complete);
}

class RealHostSweep : public testing::TestWithParam<Path>
{
protected:
    void SetUp() override
    {
        hub_ = dir_.file("hub.db");
        hxtest::makeHub(hub_, kSystems, {hxtest::currentUser()});
    }

    hxtest::ScratchDir dir_;
    std::string hub_;
};

TEST_P(RealHostSweep, EveryFailingAllocationEndsCleanly)
{
    const Path &path = GetParam();
    const Observed complete = observe(path, hub_, failalloc::kNever);
    ASSERT_TRUE(clean(complete)) << "the run without failures";
    ASSERT_FALSE(complete.injected);
    ASSERT_FALSE(complete.hostOutOfMemory);

    const unsigned long total = complete.attempts;
    unsigned long absorbed = 0, hostRecorded = 0;
    for (unsigned long n = 1; n <= total + 1; ++n) {
        SCOPED_TRACE(std::string(path.name) + ", allocation " + std::to_string(n) + " of " +
                     std::to_string(total) + " failing");
        const Observed run = observe(path, hub_, n);
        EXPECT_TRUE(clean(run));
        if (!run.abnormal.empty())
            continue; // what it reported is not to be trusted
        if (!run.injected) {
            EXPECT_EQ(n, total + 1) << "a run completed before its last allocation failed";
            EXPECT_TRUE(sameEnd(run, complete))
                << show(run) << "\nthe complete run:\n  " << show(complete);
            break;
        }
        if (sameEnd(run, complete)) {
            ++absorbed;
            continue;
        }
        if (run.hostOutOfMemory)
            ++hostRecorded;
        EXPECT_TRUE(endedOutOfMemory(run, complete));
    }
    std::printf("[  sweep   ] %s: %lu allocations, each failed in turn (%lu without effect, "
                "%lu recorded by the host)\n",
                path.name, total, absorbed, hostRecorded);
    RecordProperty("allocations", static_cast<int>(total));
}

/* A message service with every allocation of its own failing in turn, its message file read
 * anew each time: it never throws, and either shows the message whole or shows nothing,
 * returns 2 and records in the session that the host ran out of memory. Nothing leaks. */
TEST(MessageServicesOutOfMemory, AFailedAllocationLeavesNoMessageAndIsRecorded)
{
    char *params[] = {const_cast<char *>("WV, YB"), const_cast<char *>("srvA")};
    const struct {
        const char *name;
        int (*show)(char **params);
    } cases[] = {
        {"displayMsg",
         [](char **p) { return displayMsg("005I", p, "hxolistsystemsErr.xml", 1, 2, 1); }},
        {"displayCliXmlMsg",
         [](char **p) { return displayCliXmlMsg("001E", p, "hxolistsystemsErr.xml", 2); }},
    };
    hx::Session &session = hx::session();
    session.resourceDir = SWEEP_RESOURCE_DIR;
    for (const auto &tc : cases) {
        std::string complete;
        {
            hxtest::Capture err(stderr);
            EXPECT_EQ(tc.show(params), 0) << tc.name;
            complete = err.text();
        }
        EXPECT_EQ(complete.find("no text"), std::string::npos) << complete;
        for (unsigned long n = 1;; ++n) {
            SCOPED_TRACE(std::string(tc.name) + ", allocation " + std::to_string(n) + " failing");
            hx::forgetCatalogues();
            int rc = -1;
            bool escaped = false, recorded = false;
            long leaked = 0;
            std::string shown;
            {
                hxtest::Capture err(stderr);
                const long baseline = failalloc::liveBlocks();
                failalloc::arm(n);
                try {
                    rc = tc.show(params);
                } catch (...) {
                    escaped = true;
                }
                failalloc::disarm();
                recorded = session.outOfMemory;
                session.end();
                hx::forgetCatalogues();
                leaked = failalloc::liveBlocks() - baseline;
                shown = err.text();
            }
            EXPECT_FALSE(escaped);
            EXPECT_EQ(leaked, 0);
            if (!failalloc::injected()) {
                EXPECT_EQ(rc, 0);
                EXPECT_FALSE(recorded);
                EXPECT_EQ(shown, complete);
                EXPECT_GT(n, 1u);
                break;
            }
            if (rc == 2) {
                EXPECT_TRUE(recorded);
                EXPECT_EQ(shown, "hxcli: out of memory while showing a message: the command's "
                                 "messages are incomplete\n");
            } else {
                EXPECT_EQ(rc, 0) << shown; /* the failure did not matter */
                EXPECT_EQ(shown, complete);
                EXPECT_FALSE(recorded);
            }
            ASSERT_LT(n, 1000u) << "the service never completes";
        }
    }
}

const Path kPaths[] = {
    {"plain", {}},
    {"detail", {"-d"}},
    {"types", {"-t", "wv"}},
    {"types nothing found", {"-t", "zz"}},
    {"servers with subnodes", {"-s", "srvA"}},
    {"node", {"-n", "hostA:WV"}},
};

INSTANTIATE_TEST_SUITE_P(Paths, RealHostSweep, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Path> &caseInfo) {
                             std::string name;
                             for (const char *p = caseInfo.param.name; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace
