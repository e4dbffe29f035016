/*
 * Gives tests PostgreSQL databases and clusters. Clusters are driven through the pgcluster script,
 * with a state file naming each one; the directory read from that file serves as the socket
 * directory in connection URIs. SQL goes through pgRun(), which opens a connection for each call,
 * so session settings do not carry over from one call to the next. PgDatabase creates and drops a
 * database that way, and the standby checks compare WAL positions fetched with it. Errors are
 * reported as test failures and the caller continues.
 */
#include "tests/support/pgdatabase.h"

#include "tests/support/files.h"

#include <libpq-fe.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

namespace hxtest
{

namespace
{

// PQfinish is due even for a connection that failed, which the unique_ptr in pgRun() takes care
// of.
struct ConnectionCloser {
    void operator()(PGconn *conn) const { PQfinish(conn); }
};
struct ResultClearer {
    void operator()(PGresult *result) const { PQclear(result); }
};

/* The URI's spelling of a socket directory: every byte but letters and digits %-escaped. */
std::string uriEscaped(const std::string &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char byte : text) {
        // isalnum needs a non-negative value, and the shift below must not see a sign-extended
        // byte.
        const auto c = static_cast<unsigned char>(byte);
        if (std::isalnum(c)) {
            escaped.push_back(byte);
        } else {
            escaped.push_back('%');
            // High half first: '/' is 0x2F and becomes "%2F", so "/tmp/pg" gives "%2Ftmp%2Fpg".
            escaped.push_back(kHex[c >> 4]);
            escaped.push_back(kHex[c & 15]);
        }
    }
    return escaped;
}

/* scripts/pgcluster.sh ACTION 'STATE' EXTRA, where EXTRA is a word or a quoted path. */
void runScript(const std::string &action, const std::string &state, const std::string &extra = "")
{
    // The state path is quoted here, so it must hold no single quote itself; extra goes in as it
    // is, and a caller passing a path quotes it.
    const std::string command = std::string("'") + PGCLUSTER_SCRIPT + "' " + action + " '" + state +
                                "' " + extra + " >/dev/null";
    // A failed assertion returns from this function only, so callers go on after a failed script.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

} // namespace

std::string pgClusterDir()
{
    // The variable names a file that holds the directory, not the directory itself.
    const char *state = std::getenv("HXTEST_PGCLUSTER");
    if (state == nullptr || *state == '\0')
        return "";
    std::string dir = readFile(state);
    while (!dir.empty() && (dir.back() == '\n' || dir.back() == ' '))
        dir.pop_back();
    return dir;
}

std::string pgLocation(const std::string &clusterDir, const std::string &db,
                       const std::string &user)
{
    // Unescaped slashes would end the host part of the URI; libpq takes a decoded host that begins
    // with a slash as a socket directory. The user and database names are not escaped, so they
    // must be plain.
    return "postgresql://" + user + "@" + uriEscaped(clusterDir) + "/" + db;
}

std::string pgRun(const std::string &clusterDir, const std::string &db, const std::string &sql)
{
    std::unique_ptr<PGconn, ConnectionCloser> conn(PQconnectdb(pgLocation(clusterDir, db).c_str()));
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        ADD_FAILURE() << "cannot connect to " << db << ": " << PQerrorMessage(conn.get());
        return "";
    }
    // Without this, libpq prints notices on standard error, such as the one for a table that IF
    // NOT EXISTS finds already there.
    PQsetNoticeProcessor(
        conn.get(), [](void *, const char *) {}, nullptr);
    std::unique_ptr<PGresult, ResultClearer> result(PQexec(conn.get(), sql.c_str()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        ADD_FAILURE() << sql << ": " << PQerrorMessage(conn.get());
        return "";
    }
    // PQexec keeps the result of the last statement only. An SQL NULL comes back as "", the same
    // as no rows.
    if (status == PGRES_TUPLES_OK && PQntuples(result.get()) > 0 && PQnfields(result.get()) > 0)
        return PQgetvalue(result.get(), 0, 0);
    return "";
}

PgDatabase::PgDatabase(std::string clusterDir) : clusterDir_(std::move(clusterDir))
{
    static std::atomic<unsigned> made{0};
    // The process id separates test programs sharing a cluster, the counter the databases within
    // one program: process 4711 makes hxtest_4711_1, then hxtest_4711_2.
    name_ = "hxtest_" + std::to_string(getpid()) + "_" + std::to_string(++made);
    // CREATE DATABASE cannot run inside a transaction block, so it is sent as the only statement.
    pgRun(clusterDir_, "postgres", "CREATE DATABASE " + name_);
}

PgDatabase::~PgDatabase()
{
    // FORCE ends sessions still connected to the database, which would otherwise make the drop
    // fail.
    pgRun(clusterDir_, "postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

PgCluster::PgCluster()
{
    const char *base = std::getenv("TMPDIR");
    // Process id and object address together keep the state files of clusters living at the same
    // time apart.
    state_ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/hxpgstate." +
             std::to_string(getpid()) + "." +
             std::to_string(reinterpret_cast<std::uintptr_t>(this));
    runScript("start", state_, std::to_string(getpid()));
    dir_ = readFile(state_);
    while (!dir_.empty() && dir_.back() == '\n')
        dir_.pop_back();
}

namespace
{

std::string newStateFile(const void *owner)
{
    const char *base = std::getenv("TMPDIR");
    return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/hxpgstate." +
           std::to_string(getpid()) + "." + std::to_string(reinterpret_cast<std::uintptr_t>(owner));
}

} // namespace

PgCluster::PgCluster(StandbyOf standby) : state_(newStateFile(this))
{
    const std::string command = std::string("'") + PGCLUSTER_SCRIPT + "' standby '" +
                                standby.primary.state_ + "' '" + state_ + "' " +
                                std::to_string(getpid()) + " >/dev/null";
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    dir_ = readFile(state_);
    while (!dir_.empty() && dir_.back() == '\n')
        dir_.pop_back();
}

PgCluster::~PgCluster()
{
    runScript("stop", state_);
}

void PgCluster::crashServer()
{
    runScript("crash", state_);
}

void PgCluster::promote()
{
    runScript("promote", state_);
}

void PgCluster::rejoinAsStandbyOf(const PgCluster &primary)
{
    // The path is quoted here because runScript() leaves its last argument unquoted.
    runScript("rejoin", state_, "'" + primary.state_ + "'");
}

std::string PgCluster::flushedWal() const
{
    /* With synchronous_commit off (the test clusters') a commit that has returned may not be
     * flushed yet, and a standby receives only what is. A synchronous commit of a write
     * flushes what came before it (one that wrote nothing flushes nothing); the flush position
     * is then the end of a record a standby replays (the insert position may lie past a page
     * header that no record fills until the next one comes). */
    pgRun(dir_, "postgres",
          "CREATE TABLE IF NOT EXISTS hxtest_flush (at timestamptz); BEGIN; SET LOCAL "
          "synchronous_commit TO on; INSERT INTO hxtest_flush VALUES (now()); COMMIT");
    // Asked in a second call, so that the commit above has returned before the position is read.
    return pgRun(dir_, "postgres", "SELECT pg_current_wal_flush_lsn()");
}

bool PgCluster::caughtUpWith(const PgCluster &primary, int seconds) const
{
    // Taken once, before the wait: what the primary writes later does not move the goal.
    const std::string written = primary.flushedWal();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        // Cast to pg_lsn so that positions compare as numbers, not as text. A server that has
        // replayed nothing yields NULL, read as "", and the loop goes on. The check runs at least
        // once, even with zero seconds.
        if (pgRun(dir_, "postgres",
                  "SELECT pg_last_wal_replay_lsn() >= '" + written + "'::pg_lsn") == "t")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void PgCluster::stopServer()
{
    runScript("pause", state_);
}

void PgCluster::startServer()
{
    runScript("resume", state_);
}

} // namespace hxtest
