/*
 * Runs a program as a child process and collects its exit status, output and wall time. hxcli()
 * goes through run(), which puts the wrapper's words in front where they apply, and run() goes
 * through runWords(), which prepares the environment, descriptors and SIGPIPE handling, spawns the
 * child and waits for it. Output files live in a scratch directory that lasts only as long as the
 * call, so their text is copied into the Result.
 */
#include "tests/support/process.h"

#include "tests/support/files.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace hxtest
{

std::vector<std::string> childEnvironment(const Environment &env)
{
    // These names start as removals, and the loop below lets the caller's entries replace them.
    // With HX_HUB set to "h" by the caller, the inherited HX_HUB is skipped and "HX_HUB=h" is
    // added at the end.
    Environment overrides = {
        {"HX_HUB", std::nullopt}, {"HX_TRACE", std::nullopt}, {"HX_TRACE_FILE", std::nullopt}};
    for (const auto &e : env)
        overrides[e.first] = e.second;
    std::vector<std::string> text;
    for (char **e = environ; *e != nullptr; ++e) {
        const char *eq = std::strchr(*e, '=');
        if (eq != nullptr &&
            overrides.count(std::string(*e, static_cast<std::size_t>(eq - *e))) == 0)
            text.emplace_back(*e);
    }
    for (const auto &e : overrides)
        if (e.second)
            text.push_back(e.first + "=" + *e.second);
    return text;
}

std::vector<std::string> wrapperWords()
{
    std::vector<std::string> words;
    if (const char *wrapper = std::getenv("HX_E2E_WRAPPER")) {
        std::istringstream in(wrapper);
        // Splits on white space only; quotes have no special meaning, so a single word cannot
        // contain a blank.
        for (std::string word; in >> word;)
            words.push_back(word);
    }
    return words;
}

namespace
{

/* Sets up the child's standard output as `out` asks; `pipeWriter` receives a descriptor that
 * the caller closes once the child runs. */
void addStdout(posix_spawn_file_actions_t &actions, Stdout out, const std::string &outPath,
               int &pipeWriter)
{
    switch (out) {
    case Stdout::File:
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        return;
    case Stdout::Full:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        return;
    case Stdout::Closed: posix_spawn_file_actions_addclose(&actions, 1); return;
    case Stdout::BrokenPipe:
    case Stdout::BrokenPipeSigpipeIgnored: {
        int fds[2];
        // Close-on-exec keeps the pipe's original descriptors out of the child; the copy that dup2
        // makes on descriptor 1 does not carry the flag.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "cannot make a pipe: " << std::strerror(errno);
            return;
        }
        // With the only reader closed before the child starts, its first write already meets a
        // broken pipe.
        close(fds[0]);
        // The writer has to stay open until the spawn, because the dup2 action is only recorded
        // here and runs in the child.
        pipeWriter = fds[1];
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        return;
    }
    }
}

} // namespace

Result runWords(const std::vector<std::string> &words, const Environment &env, Stdout out)
{
    Result result;
    if (words.empty()) {
        ADD_FAILURE() << "no program to run";
        return result;
    }
    // argv and envp hold pointers into words and envText, so both must stay unchanged until the
    // spawn.
    std::vector<std::string> envText = childEnvironment(env);
    std::vector<char *> argv, envp;
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    for (std::string &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    ScratchDir dir;
    const std::string outPath = dir.file("out"), errPath = dir.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int pipeWriter = -1;
    addStdout(actions, out, outPath, pipeWriter);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    /* The child starts with SIGPIPE at its default, or ignored (which exec keeps) when asked. */
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    const bool ignoreSigpipe = out == Stdout::BrokenPipeSigpipeIgnored;
    // Spawn attributes can reset a signal to its default but not ignore it, so this process
    // ignores SIGPIPE itself for the length of the spawn and the child inherits that. The setting
    // is process-wide, hence the restore right after.
    if (ignoreSigpipe) {
        sigaction(SIGPIPE, &ignore, &previous);
    } else {
        // Needed in case this process ignores SIGPIPE, which the child would otherwise inherit
        // through exec.
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    if (ignoreSigpipe)
        sigaction(SIGPIPE, &previous, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeWriter >= 0)
        close(pipeWriter);
    // posix_spawnp() returns the error number itself, so rc rather than errno is given to
    // strerror().
    if (rc != 0) {
        ADD_FAILURE() << "cannot run " << words[0] << ": " << std::strerror(rc);
        return result;
    }
    int status = 0;
    // A signal handled here can interrupt the wait; repeating it keeps the child from being left
    // unreaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

Result run(const std::string &program, const std::vector<std::string> &args, const Environment &env,
           Stdout out)
{
    std::vector<std::string> words;
    // Compares the last path component only: "build/hxcli" gets the wrapper, "hxcli-old" does not.
    if (std::filesystem::path(program).filename() == "hxcli")
        words = wrapperWords();
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return runWords(words, env, out);
}

const char *hxcliPath()
{
    return HXCLI_PATH;
}

Result hxcli(const std::vector<std::string> &args, const Environment &env, Stdout out)
{
    return run(HXCLI_PATH, args, env, out);
}

} // namespace hxtest
