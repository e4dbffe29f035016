/*
 * Running the project's programs as a user would, and reading what they wrote.
 *
 * The child's environment is this process's without HX_HUB, HX_TRACE and HX_TRACE_FILE (so
 * that a developer's settings never reach a test), with the test's own changes on top. When
 * HX_E2E_WRAPPER is set, its words go before every hxcli run (a memory checker, say).
 * Standard input is /dev/null; standard output and error go to files, so output of any size
 * cannot block the child.
 */
#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hxtest
{

struct Result {
    int exitCode = -1; /* -1 when the program did not exit normally */
    int signal = 0;    /* the signal that ended it, if one did */
    std::string out;
    std::string err;
    double seconds = 0; /* wall time */
};

/* Names to set (a value) or to remove (nullopt) in the child's environment. */
using Environment = std::map<std::string, std::optional<std::string>>;

/* Where the child's standard output goes. Only File reads it back into Result::out. */
enum class Stdout {
    File,
    Full,       /* /dev/full: every write fails with ENOSPC */
    Closed,     /* descriptor 1 is not open */
    BrokenPipe, /* a pipe whose reader is gone, SIGPIPE at its default */
    BrokenPipeSigpipeIgnored,
};

/* This process's environment less the names above, with `env` applied, as NAME=VALUE texts:
 * the environment every child of the tests gets. */
std::vector<std::string> childEnvironment(const Environment &env);

/* Runs `words` (the program, looked up in PATH, then its arguments) and waits for it. */
Result runWords(const std::vector<std::string> &words, const Environment &env = {},
                Stdout out = Stdout::File);

/* Runs `program` with `args`; an hxcli goes behind HX_E2E_WRAPPER's words. */
Result run(const std::string &program, const std::vector<std::string> &args,
           const Environment &env = {}, Stdout out = Stdout::File);

/* The built hxcli. */
const char *hxcliPath();
Result hxcli(const std::vector<std::string> &args, const Environment &env = {},
             Stdout out = Stdout::File);

/* HX_E2E_WRAPPER's words; empty when it is not set. */
std::vector<std::string> wrapperWords();

} // namespace hxtest

#endif /* TESTS_SUPPORT_PROCESS_H */
