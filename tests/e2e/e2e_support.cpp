#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace e2e {

namespace {

std::string readFile(const std::string &path)
{
    std::string text;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

void check(sqlite3 *db, int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        ADD_FAILURE() << what << ": " << sqlite3_errmsg(db);
}

} // namespace

Result run(const std::string &program, const std::vector<std::string> &args,
           const std::map<std::string, std::optional<std::string>> &env)
{
    std::map<std::string, std::optional<std::string>> overrides = {
        {"HX_HUB", std::nullopt}, {"HX_TRACE", std::nullopt}, {"HX_TRACE_FILE", std::nullopt}};
    for (const auto &e : env)
        overrides[e.first] = e.second;
    std::vector<std::string> envText;
    for (char **e = environ; *e != nullptr; ++e) {
        const char *eq = std::strchr(*e, '=');
        if (eq != nullptr && overrides.count(std::string(*e, static_cast<std::size_t>(eq - *e))) == 0)
            envText.emplace_back(*e);
    }
    for (const auto &e : overrides)
        if (e.second)
            envText.push_back(e.first + "=" + *e.second);

    /* HX_E2E_WRAPPER's words go before every hxcli run (a memory checker, for example). */
    std::vector<std::string> wrapper;
    const char *wrapperText = std::getenv("HX_E2E_WRAPPER");
    if (wrapperText != nullptr && std::filesystem::path(program).filename() == "hxcli") {
        std::istringstream words(wrapperText);
        for (std::string word; words >> word;)
            wrapper.push_back(word);
    }
    std::vector<char *> argv;
    for (std::string &w : wrapper)
        argv.push_back(w.data());
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    /* Files rather than pipes: a listing of any size cannot block the child. */
    TempDir dir;
    const std::string outPath = dir.path() + "/out", errPath = dir.path() + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    Result result;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot run " << program << ": " << std::strerror(rc);
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

Result hxcli(const std::vector<std::string> &args,
             const std::map<std::string, std::optional<std::string>> &env)
{
    return run(HXCLI_PATH, args, env);
}

TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/hxe2e.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string currentUser()
{
    const struct passwd *pw = getpwuid(geteuid());
    return pw != nullptr ? pw->pw_name : "";
}

void makeHub(const std::string &path, const std::vector<System> &systems,
             const std::vector<std::string> &users)
{
    sqlite3 *db = nullptr;
    check(db, sqlite3_open(path.c_str(), &db), "open");
    check(db,
          sqlite3_exec(db,
                       "CREATE TABLE INODESTS(NODE TEXT, AFFINITIES TEXT, PRODUCT TEXT, "
                       "VERSION TEXT, RESERVED TEXT, Q7ONLINE TEXT, THRUNODE TEXT, HOSTADDR TEXT);"
                       "CREATE TABLE VRXDPLY(TARGETMSN TEXT, NODEID TEXT, PRODUCT TEXT, COMMAND "
                       "TEXT, RETVAL TEXT, RETMSGID TEXT, RETMSGPARM TEXT);"
                       "CREATE TABLE AUTHUSERS(USERNAME TEXT);"
                       "BEGIN;",
                       nullptr, nullptr, nullptr),
          "schema");
    sqlite3_stmt *insert = nullptr;
    check(db, sqlite3_prepare_v2(db, "INSERT INTO INODESTS VALUES(?,?,?,?,?,?,?,?)", -1, &insert,
                                 nullptr),
          "prepare");
    for (const System &s : systems) {
        const char *fields[] = {s.node,   s.affinities, s.product,  s.version,
                                s.reserved, s.online,   s.thrunode, s.hostaddr};
        for (int i = 0; i < 8; ++i) {
            if (fields[i] == nullptr)
                sqlite3_bind_null(insert, i + 1);
            else
                sqlite3_bind_text(insert, i + 1, fields[i], -1, SQLITE_STATIC);
        }
        check(db, sqlite3_step(insert), "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    for (const std::string &user : users) {
        sqlite3_stmt *add = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO AUTHUSERS VALUES(?)", -1, &add, nullptr);
        sqlite3_bind_text(add, 1, user.c_str(), -1, SQLITE_TRANSIENT);
        check(db, sqlite3_step(add), "authorise");
        sqlite3_finalize(add);
    }
    check(db, sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), "commit");
    sqlite3_close(db);
}

void execSql(const std::string &path, const std::string &sql)
{
    sqlite3 *db = nullptr;
    check(db, sqlite3_open(path.c_str(), &db), "open");
    check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), "exec");
    sqlite3_close(db);
}

std::string csv(const std::vector<std::vector<std::string>> &rows)
{
    const bool detail = !rows.empty() && rows[0].size() == 5;
    std::string text = detail ? "Managed System Name,Product,Version,Online,Standard Affinity\r\n"
                              : "Managed System Name,Product,Version,Online\r\n";
    for (const auto &row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string &v = row[i];
            if (i > 0)
                text += ',';
            if (v.find_first_of(",\"\r\n") == std::string::npos) {
                text += v;
                continue;
            }
            text += '"';
            for (char c : v)
                text += c == '"' ? std::string("\"\"") : std::string(1, c);
            text += '"';
        }
        text += "\r\n";
    }
    return text;
}

} // namespace e2e
