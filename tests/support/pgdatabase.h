/*
 * PostgreSQL for the tests: the cluster that the test machinery starts (scripts/pgcluster.sh,
 * a CTest fixture that names it in HXTEST_PGCLUSTER), a database of a test's own in it, and
 * clusters of a test's own for the tests that stop a server.
 *
 * A test that needs PostgreSQL begins with HXTEST_NEEDS_POSTGRES(): without a cluster (a
 * test program run by hand, or under valgrind.sh) it is skipped, saying why.
 */
#ifndef TESTS_SUPPORT_PGDATABASE_H
#define TESTS_SUPPORT_PGDATABASE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hxtest
{

/* The directory of the run's cluster (its socket's), "" when the run has none. */
std::string pgClusterDir();

#define HXTEST_NEEDS_POSTGRES()                                                                    \
    do {                                                                                           \
        if (hxtest::pgClusterDir().empty())                                                        \
            GTEST_SKIP() << "no PostgreSQL test cluster (HXTEST_PGCLUSTER is not set)";            \
    } while (0)

/* The superuser of every test cluster; trusted on the socket. */
constexpr const char kPgSuperuser[] = "hxadmin";

/* The hubs the PostgreSQL tests fill, as `hxhub import` reads them: two systems to start
 * from, and one more to import on top (an online WV and an offline KP, then an online YB). */
constexpr const char kPgSystemsCsv[] =
    "NODE,PRODUCT,VERSION,RESERVED,Q7ONLINE,THRUNODE,HOSTADDR\n"
    "hostA:WV,WV,06.30,LVL=03,Y,srvA,ip.pipe:#10.1.2.3[1918]<NM>hostA</NM>\n"
    "hostB:KP,KP,06.20,LVL=01,N,srvA,ip.pipe:#10.1.2.4[1918]<NM>hostB</NM>\n";
constexpr const char kPgMoreSystemsCsv[] =
    "NODE,PRODUCT,VERSION,RESERVED,Q7ONLINE,THRUNODE,HOSTADDR\n"
    "hostC:YB,YB,06.10,LVL=02,Y,srvA,ip.pipe:#10.1.2.5[1918]<NM>hostC</NM>\n";
/* Members of this role log in with their password. */
constexpr const char kPgPasswordRole[] = "hxpassword";

/* The location (libpq URI) of database `db` in the cluster of `clusterDir`, as `user`. */
std::string pgLocation(const std::string &clusterDir, const std::string &db,
                       const std::string &user = kPgSuperuser);

/* Runs `sql` (statements without results, or one whose first value is wanted) in `db` of the
 * cluster of `clusterDir` as the superuser; fails the test on an error. */
std::string pgRun(const std::string &clusterDir, const std::string &db, const std::string &sql);

/* A database of its own, made in a cluster and dropped at the end of the scope. */
class PgDatabase
{
public:
    explicit PgDatabase(std::string clusterDir = pgClusterDir());
    ~PgDatabase();
    PgDatabase(const PgDatabase &) = delete;
    PgDatabase &operator=(const PgDatabase &) = delete;

    const std::string &name() const { return name_; }
    std::string location(const std::string &user = kPgSuperuser) const
    {
        return pgLocation(clusterDir_, name_, user);
    }
    /* pgRun in this database. */
    std::string run(const std::string &sql) const { return pgRun(clusterDir_, name_, sql); }

private:
    std::string clusterDir_;
    std::string name_;
};

/* A cluster of a test's own (scripts/pgcluster.sh), removed at the end of the scope; its
 * server can be stopped and started again. */
class PgCluster
{
public:
    PgCluster();
    /* A hot standby of `primary`, which streams its changes (pg_basebackup -R). */
    struct StandbyOf {
        const PgCluster &primary;
    };
    explicit PgCluster(StandbyOf standby);
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    /* "" when the cluster could not be made (the test has failed then). */
    const std::string &dir() const { return dir_; }
    void stopServer();
    void startServer();
    /* Stops the server at once, as a crash would (immediate shutdown). */
    void crashServer();
    /* Makes a standby a primary. */
    void promote();
    /* Makes this stopped (or crashed) former primary a hot standby of `primary`, in its own
     * directory, so that locations naming it keep their meaning: its data is replaced by a new
     * base backup of `primary`. */
    void rejoinAsStandbyOf(const PgCluster &primary);
    /* The position up to which this primary's WAL is flushed, after everything committed so
     * far (a standby can receive and replay up to it). */
    std::string flushedWal() const;
    /* Waits, up to `seconds`, until this standby has replayed what `primary` has written so
     * far; false when it did not in time. */
    bool caughtUpWith(const PgCluster &primary, int seconds = 30) const;

private:
    std::string state_;
    std::string dir_;
};

} // namespace hxtest

#endif /* TESTS_SUPPORT_PGDATABASE_H */
