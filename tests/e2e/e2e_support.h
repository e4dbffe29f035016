/*
 * Support for the end-to-end tests: running a program and reading what it wrote, and hub
 * files made for one test.
 */
#ifndef TESTS_E2E_E2E_SUPPORT_H
#define TESTS_E2E_E2E_SUPPORT_H

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct Result {
    int exitCode = -1; /* -1 when the program did not exit normally */
    std::string out;
    std::string err;
};

/* Runs `program` with `args` and waits for it. The environment is this process's, without
 * HX_HUB, HX_TRACE and HX_TRACE_FILE, plus `env` (a value of nullopt removes the name).
 * When the program is an hxcli and HX_E2E_WRAPPER is set, its words come first: the run
 * is "WRAPPER... program args...". */
Result run(const std::string &program, const std::vector<std::string> &args,
           const std::map<std::string, std::optional<std::string>> &env = {});

/* Runs the built hxcli. */
Result hxcli(const std::vector<std::string> &args,
             const std::map<std::string, std::optional<std::string>> &env = {});

/* A directory of its own for one test, removed with everything in it. */
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

/* One managed system; a null member is stored as SQL NULL. */
struct System {
    const char *node;
    const char *affinities;
    const char *product;
    const char *version;
    const char *reserved;
    const char *online;
    const char *thrunode;
    const char *hostaddr;
};

/* The user running the tests, as the hub records authorised users. */
std::string currentUser();

/* Makes a hub file with the hub's tables holding `systems` and the users `users`. */
void makeHub(const std::string &path, const std::vector<System> &systems,
             const std::vector<std::string> &users);

/* Runs one SQL text on a file (for damaged hubs). */
void execSql(const std::string &path, const std::string &sql);

/* The CSV listing hxcli writes: the heading row for 4 or 5 columns, then the rows. */
std::string csv(const std::vector<std::vector<std::string>> &rows);

} // namespace e2e

#endif /* TESTS_E2E_E2E_SUPPORT_H */
