#include "tests/hostile/hostile_support.h"

#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace hostile {

namespace {

std::string readFile(const std::string &path)
{
    std::string text;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[1 << 16];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

std::vector<std::string> wrapperWords()
{
    std::vector<std::string> words;
    if (const char *wrapper = std::getenv("HX_E2E_WRAPPER")) {
        std::istringstream in(wrapper);
        for (std::string word; in >> word;)
            words.push_back(word);
    }
    return words;
}

bool removedFromEnvironment(const char *entry)
{
    for (const char *name : {"HX_HUB=", "HX_TRACE=", "HX_TRACE_FILE="})
        if (std::strncmp(entry, name, std::strlen(name)) == 0)
            return true;
    return false;
}

void check(sqlite3 *db, int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        ADD_FAILURE() << what << ": " << (db ? sqlite3_errmsg(db) : "no database");
}

} // namespace

bool wrapped() { return !wrapperWords().empty(); }

Outcome hxcli(const std::vector<std::string> &args)
{
    e2e::TempDir dir;
    const std::string outPath = dir.path() + "/out", errPath = dir.path() + "/err",
                      figuresPath = dir.path() + "/figures";
    std::vector<std::string> words = {MEASURE_PATH, figuresPath};
    const std::vector<std::string> wrapper = wrapperWords();
    words.insert(words.end(), wrapper.begin(), wrapper.end());
    words.push_back(HXCLI_PATH);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (char **e = environ; *e != nullptr; ++e)
        if (!removedFromEnvironment(*e))
            envp.push_back(*e);
    envp.push_back(nullptr);

    /* Files rather than pipes: output of any size cannot block the child. */
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Outcome run;
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot run " << argv[0] << ": " << std::strerror(rc);
        return run;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (std::sscanf(readFile(figuresPath).c_str(), "%ld %d", &run.peakKib, &run.signal) != 2)
        ADD_FAILURE() << "no figures from " << MEASURE_PATH << ": " << readFile(errPath);
    else if (run.signal == 0 && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

Outcome list(const std::string &hub, const std::vector<std::string> &args, const char *format)
{
    std::vector<std::string> all = {"--hub", hub, "--output", format, "listsystems"};
    all.insert(all.end(), args.begin(), args.end());
    return hxcli(all);
}

HubWriter::HubWriter(const std::string &path, const std::string &createInodests)
{
    check(db_, sqlite3_open(path.c_str(), &db_), "open");
    const std::string inodests =
        !createInodests.empty()
            ? createInodests
            : "CREATE TABLE INODESTS(NODE TEXT, AFFINITIES TEXT, PRODUCT TEXT, VERSION TEXT, "
              "RESERVED TEXT, Q7ONLINE TEXT, THRUNODE TEXT, HOSTADDR TEXT)";
    exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; " + inodests +
         "; CREATE TABLE VRXDPLY(TARGETMSN TEXT, NODEID TEXT, PRODUCT TEXT, COMMAND TEXT, "
         "RETVAL TEXT, RETMSGID TEXT, RETMSGPARM TEXT); CREATE TABLE AUTHUSERS(USERNAME TEXT);"
         "BEGIN");
    sqlite3_stmt *user = nullptr;
    check(db_, sqlite3_prepare_v2(db_, "INSERT INTO AUTHUSERS VALUES(?)", -1, &user, nullptr),
          "prepare");
    const std::string me = e2e::currentUser();
    sqlite3_bind_text(user, 1, me.data(), static_cast<int>(me.size()), SQLITE_TRANSIENT);
    check(db_, sqlite3_step(user), "authorise");
    sqlite3_finalize(user);
    check(db_,
          sqlite3_prepare_v2(db_,
                             "INSERT INTO INODESTS(NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, "
                             "Q7ONLINE, THRUNODE, HOSTADDR) VALUES(?,?,?,?,?,?,?,?)",
                             -1, &insert_, nullptr),
          "prepare");
}

HubWriter::~HubWriter() { close(); }

void HubWriter::add(const Row &row)
{
    for (int i = 0; i < columns_; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        if (at >= row.size() || !row[at])
            sqlite3_bind_null(insert_, i + 1);
        else
            sqlite3_bind_text(insert_, i + 1, row[at]->data(), static_cast<int>(row[at]->size()),
                              SQLITE_STATIC);
    }
    check(db_, sqlite3_step(insert_), "insert");
    sqlite3_reset(insert_);
}

void HubWriter::exec(const std::string &sql)
{
    check(db_, sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), "exec");
}

void HubWriter::close()
{
    if (db_ == nullptr)
        return;
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    exec("COMMIT");
    sqlite3_close(db_);
    db_ = nullptr;
}

void expectWithinBounds(const Outcome &hostile, const Outcome &reference, const char *what, double factor)
{
    /* Start-up (loading the module, the resource files and the hub) is not proportional. */
    const double startupSeconds = 0.5;
    const long startupKib = 16 * 1024;
    std::printf("[ figures  ] %s: %.2f s, %ld KiB; reference %.2f s, %ld KiB\n", what,
                hostile.seconds, hostile.peakKib, reference.seconds, reference.peakKib);
    EXPECT_LE(hostile.seconds, factor * reference.seconds + startupSeconds)
        << what << ": wall time against the reference's " << reference.seconds << " s";
#ifndef HX_SANITIZE
    EXPECT_LE(hostile.peakKib, static_cast<long>(factor * static_cast<double>(reference.peakKib)) +
                                   startupKib)
        << what << ": peak memory against the reference's " << reference.peakKib << " KiB";
#else
    /* AddressSanitizer holds freed blocks in quarantine (up to 256 MiB) before reusing them,
     * so the peak grows with the number of allocations, whatever the program keeps. */
    (void)startupKib;
#endif
}

long lines(const std::string &text)
{
    return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace hostile
