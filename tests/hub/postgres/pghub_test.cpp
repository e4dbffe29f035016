/* A PostgreSQL hub as hxcli, the host services and the storage seam meet it: how it is
 * reached and refused, credentials and their masking, a database that is no hub, the query
 * bound, servers that stop before and during a listing, the listing's read-only role, and
 * libpq loaded only for a PostgreSQL hub. */
#include "host/hostsvc.h"
#include "platform/hostsvc/hxsession.h"
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/core/hubuser.h"
#include "platform/hub/postgres/pgengine.h"
#include "platform/hub/storage/hubengines.h"
#include "tests/hub/support/hubtestsupport.h"
#include "tests/support/files.h"
#include "tests/support/pgdatabase.h"
#include "tests/support/process.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace
{

using hxtest::kPgSystemsCsv;
using hxtest::Result;

const char kListing[] = "Managed System Name,Product,Version,Online\n"
                        "hostA:WV,WV,06.30.03,Y\n"
                        "hostB:KP,KP,06.20.01,N\n";
const char k099E[] = "099E: The request to the hub failed or its answer could not be used. "
                     "Run the command again with HX_TRACE=error to see why.\n";

std::string me()
{
    std::string user;
    EXPECT_TRUE(hubtest::ok(hub::effectiveUserName(user)));
    return user;
}

/* A hub holding kPgSystemsCsv, with the test's user authorised. */
void makeHub(const std::string &location, const std::string &csv = kPgSystemsCsv)
{
    hubtest::makeHub(location, csv);
    ASSERT_TRUE(hubtest::ok(hub::authorizeUsers(location, {me()})));
}

Result list(const std::string &location, const hxtest::Environment &env = {})
{
    return hxtest::hxcli({"--hub", location, "--output", "csv", "listsystems"}, env);
}

bool oneLine(const std::string &text)
{
    return !text.empty() && text.find('\n') == text.size() - 1;
}

/* A role of this test program's own, unique in the cluster. */
std::string roleName(const char *what)
{
    return std::string("hxt_") + what + "_" + std::to_string(getpid());
}

/* INODESTS made a view that stops for a minute on the row numbered `row`, and a database
 * whose plans read the rows in order instead of sorting them, so that rows before it have
 * gone out by then. */
void pauseAtRow(const hxtest::PgDatabase &db, int row)
{
    db.run("ALTER TABLE \"INODESTS\" RENAME TO \"INODESTS_ROWS\"");
    db.run("CREATE FUNCTION hx_pause(n bigint) RETURNS boolean LANGUAGE plpgsql AS $$ BEGIN IF "
           "n = " +
           std::to_string(row) + " THEN PERFORM pg_sleep(60); END IF; RETURN true; END $$");
    db.run("CREATE VIEW \"INODESTS\" AS SELECT * FROM \"INODESTS_ROWS\" WHERE "
           "hx_pause(\"HXORDER\")");
    db.run("ALTER DATABASE " + db.name() + " SET enable_sort = off");
}

/* Waits, for at most 30 seconds, until a statement of `db` sleeps in the pause. */
bool waitForPause(const hxtest::PgDatabase &db)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (db.run("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND "
                   "datname = '" +
                   db.name() + "'") == "1")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class PostgresHub : public testing::Test
{
protected:
    void SetUp() override { HXTEST_NEEDS_POSTGRES(); }
};

TEST_F(PostgresHub, ListsAndChecksItsUser)
{
    hxtest::PgDatabase db;
    makeHub(db.location());
    const Result r = list(db.location());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kListing);
    EXPECT_EQ(r.err, "");

    hxtest::PgDatabase others;
    hubtest::makeHub(others.location(), kPgSystemsCsv);
    ASSERT_TRUE(hubtest::ok(hub::authorizeUsers(others.location(), {me() + "x", "someone"})));
    EXPECT_EQ(list(others.location()).exitCode, 2);
}

TEST_F(PostgresHub, ServersThatCannotBeReachedAreUnreachableInOneLineWithoutThePassword)
{
    hxtest::PgDatabase db;
    makeHub(db.location());
    const std::string role = roleName("pw");
    db.run("DROP ROLE IF EXISTS " + role);
    db.run("CREATE ROLE " + role + " LOGIN PASSWORD 'right-secret' IN ROLE " +
           hxtest::kPgPasswordRole);
    db.run("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role);
    const std::string socket = db.location().substr(db.location().find('@'));
    const struct {
        std::string location;
        const char *reason;
    } cases[] = {
        {hxtest::pgLocation("/tmp/hxpg.none", db.name()), "No such file or directory"},
        {hxtest::pgLocation(hxtest::pgClusterDir(), "hxtest_no_such_db"), "does not exist"},
        {"postgresql://" + role + ":wrong-secret" + socket, "password authentication failed"},
        {"postgresql://" + role + socket + "?password=wrong-secret", "password authentication"},
        {"postgresql://" + role + socket, "no password supplied"},
        {"postgresql://" + role + socket + "?sslmode=nonsense", "sslmode"},
    };
    for (const auto &c : cases) {
        std::unique_ptr<hub::Hub> opened;
        const hx::Status status =
            hub::postgres::engine().open(c.location, hub::OpenOptions(), opened);
        EXPECT_EQ(status.code(), hub::kUnreachable) << c.location;
        EXPECT_NE(status.message().find(c.reason), std::string::npos) << status.message();
        EXPECT_EQ(status.message().find('\n'), std::string::npos) << status.message();
        EXPECT_EQ(status.message().find("secret"), std::string::npos) << status.message();
        EXPECT_EQ(hubtest::request(c.location, "SELECT NODE FROM Q7SRV.INODESTS").status,
                  HX_STATUS_HUB_UNREACHABLE)
            << c.location;

        const Result r = list(c.location, {{"PGPASSWORD", std::nullopt}});
        EXPECT_EQ(r.exitCode, 69) << c.location;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
    }

    /* The right password, from the location or from libpq's own sources. */
    hxtest::ScratchDir dir;
    hxtest::writeFile(dir.file("pgpass"), "*:*:*:" + role + ":right-secret\n");
    std::filesystem::permissions(dir.file("pgpass"), std::filesystem::perms::owner_read);
    const std::string bare = "postgresql://" + role + socket;
    for (const auto &[location, env] : std::vector<std::pair<std::string, hxtest::Environment>>{
             {"postgresql://" + role + ":right-secret" + socket, {}},
             {bare + "?password=right-secret", {}},
             {bare, {{"PGPASSWORD", "right-secret"}}},
             {bare, {{"PGPASSFILE", dir.file("pgpass")}}}}) {
        const Result r = list(location, env);
        EXPECT_EQ(r.exitCode, 0) << location << r.err;
        EXPECT_EQ(r.out, kListing) << location;
    }
}

TEST_F(PostgresHub, MessagesShowTheLocationWithItsPasswordMasked)
{
    const std::string socket = "@%2Ftmp%2Fhxpg.none/db";
    const Result r = list("postgresql://u:s3cret" + socket + "?password=s3cret&sslmode=disable");
    EXPECT_EQ(r.exitCode, 69);
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("postgresql://u:***" + socket + "?password=***&sslmode=disable"),
              std::string::npos)
        << r.err;
    const Result created =
        hxtest::run(HXHUB_PATH, {"create", "postgresql://u:s3cret" + socket}, {});
    EXPECT_EQ(created.exitCode, 69);
    EXPECT_EQ(created.err.find("s3cret"), std::string::npos) << created.err;
}

TEST_F(PostgresHub, ADatabaseWithoutTheHubsTablesIsNotAHub)
{
    hxtest::PgDatabase empty;
    hxtest::PgDatabase other;
    other.run("CREATE TABLE \"INODESTS\" (\"HXORDER\" bigint, \"NODE\" text, \"AFFINITIES\" text, "
              "\"PRODUCT\" text, \"VERSION\" text, \"RESERVED\" text, \"Q7ONLINE\" text, "
              "\"THRUNODE\" text, \"HOSTADDR\" text)");
    for (const hxtest::PgDatabase *db : {&empty, &other}) {
        const Result r = list(db->location());
        EXPECT_EQ(r.exitCode, 69);
        EXPECT_NE(r.err.find("not a hub"), std::string::npos) << r.err;
        EXPECT_TRUE(oneLine(r.err)) << r.err;
    }
    /* A request is not a check: it fails, but the hub was reached. */
    const int status = hubtest::request(empty.location(), "SELECT NODE FROM Q7SRV.INODESTS").status;
    EXPECT_NE(status, 0);
    EXPECT_NE(status, HX_STATUS_HUB_UNREACHABLE);
}

TEST_F(PostgresHub, AQueryPastTheBoundFailsWithTheBoundNamed)
{
    hxtest::PgDatabase db;
    makeHub(db.location());
    pauseAtRow(db, 1);
    hxtest::ScratchDir dir;
    const Result r = list(
        db.location(),
        {{"HX_QUERY_TIMEOUT", "0.5"}, {"HX_TRACE", "error"}, {"HX_TRACE_FILE", dir.file("trace")}});
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, k099E);
    EXPECT_LT(r.seconds, 30);
    const std::string trace = hxtest::readFile(dir.file("trace"));
    EXPECT_NE(trace.find("status " + std::to_string(hub::kQueryTimeout) + ":"), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("HX_QUERY_TIMEOUT allows (0.5 s)"), std::string::npos) << trace;
}

TEST_F(PostgresHub, TheListingNeedsOnlyAReadOnlyRole)
{
    hxtest::PgDatabase db;
    makeHub(db.location());
    const std::string reader = roleName("reader");
    db.run("DROP ROLE IF EXISTS " + reader);
    db.run("CREATE ROLE " + reader + " LOGIN");
    db.run("GRANT SELECT ON \"INODESTS\", \"VRXDPLY\", \"AUTHUSERS\" TO " + reader);
    const Result r = list(db.location(reader));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kListing);

    hxtest::ScratchDir dir;
    hxtest::writeFile(dir.file("more.csv"), "NODE,PRODUCT\nnew,WV\n");
    const Result import =
        hxtest::run(HXHUB_PATH, {"import", db.location(reader), dir.file("more.csv")}, {});
    EXPECT_EQ(import.exitCode, 74);
    EXPECT_NE(import.err.find("permission denied"), std::string::npos) << import.err;
    EXPECT_TRUE(oneLine(import.err)) << import.err;
    db.run("DROP OWNED BY " + reader);
    db.run("DROP ROLE " + reader);
}

TEST_F(PostgresHub, OnlyAPostgresHubLoadsLibpq)
{
    for (const char *binary : {HXCLI_PROGRAM, HXHOST_LIBRARY}) {
        const Result needed = hxtest::runWords({"readelf", "-d", binary});
        ASSERT_EQ(needed.exitCode, 0) << needed.err;
        EXPECT_EQ(needed.out.find("libpq"), std::string::npos) << binary;
    }
    hxtest::ScratchDir dir;
    hxtest::PgDatabase db;
    makeHub(dir.file("hub.db"));
    makeHub(db.location());
    for (const auto &[location, loads] :
         {std::pair<std::string, bool>{dir.file("hub.db"), false}, {db.location(), true}}) {
        const std::string log = dir.file(loads ? "pg" : "file");
        const Result r = list(location, {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", log}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::string loaded;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind(loads ? "pg." : "file.", 0) == 0)
                loaded += hxtest::readFile(entry.path().string());
        EXPECT_FALSE(loaded.empty());
        EXPECT_EQ(loaded.find("file=libpq.so.5") != std::string::npos, loads) << location;
    }
}

/* The tests that stop a server have a cluster of their own. */
class PostgresServerStops : public testing::Test
{
protected:
    void SetUp() override
    {
        HXTEST_NEEDS_POSTGRES();
        cluster_ = std::make_unique<hxtest::PgCluster>();
        ASSERT_FALSE(cluster_->dir().empty());
        db_ = std::make_unique<hxtest::PgDatabase>(cluster_->dir());
    }
    void TearDown() override
    {
        hx::session().end();
        db_.reset();
        cluster_.reset();
    }

    std::unique_ptr<hxtest::PgCluster> cluster_;
    std::unique_ptr<hxtest::PgDatabase> db_;
};

/* A hub is written on its primary: of a location that names a server that takes no writes
 * first (here a cluster of the test's own whose sessions are read-only, as a standby's are),
 * hxhub writes to the one that does; a location that asks for a standby is refused. */
TEST(PostgresWriteSession, WritesGoToTheServerThatTakesThemWhereverTheLocationNamesIt)
{
    HXTEST_NEEDS_POSTGRES();
    const hxtest::PgCluster readOnly;
    ASSERT_FALSE(readOnly.dir().empty());
    const hxtest::PgDatabase primary; /* in the run's cluster, whose sessions write */
    hxtest::pgRun(readOnly.dir(), "postgres", "CREATE DATABASE \"" + primary.name() + "\"");
    hxtest::pgRun(readOnly.dir(), "postgres",
                  "ALTER SYSTEM SET default_transaction_read_only = on");
    hxtest::pgRun(readOnly.dir(), "postgres", "SELECT pg_reload_conf()");
    const std::string both = "postgresql:///" + primary.name() + "?host=" + readOnly.dir() + "," +
                             hxtest::pgClusterDir() + "&user=" + hxtest::kPgSuperuser;
    const std::string tables = "SELECT count(*) FROM information_schema.tables WHERE "
                               "table_name = 'INODESTS'";

    const Result created = hxtest::run(HXHUB_PATH, {"create", both}, {});
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(primary.run(tables), "1");
    EXPECT_EQ(hxtest::pgRun(readOnly.dir(), primary.name(), tables), "0");
    hxtest::ScratchDir dir;
    hxtest::writeFile(dir.file("systems.csv"), kPgSystemsCsv);
    const Result imported = hxtest::run(
        HXHUB_PATH, {"import", both + "&target_session_attrs=any", dir.file("systems.csv")}, {});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(primary.run("SELECT count(*) FROM \"INODESTS\""), "2");

    for (const char *standby : {"standby", "prefer-standby", "read-only"}) {
        const Result refused = hxtest::run(
            HXHUB_PATH,
            {"import", both + "&target_session_attrs=" + standby, dir.file("systems.csv")}, {});
        EXPECT_EQ(refused.exitCode, 64) << standby;
        EXPECT_NE(refused.err.find(std::string("target_session_attrs=") + standby),
                  std::string::npos)
            << refused.err;
    }
    /* Asking for the primary is kept as it is asked. */
    const Result authorized = hxtest::run(
        HXHUB_PATH, {"authorize", primary.location() + "?target_session_attrs=primary", "someone"},
        {});
    EXPECT_EQ(authorized.exitCode, 0) << authorized.err;
}

TEST_F(PostgresServerStops, BeforeAListingTheHubIsUnreachableUntilItIsBack)
{
    makeHub(db_->location());
    const std::string query = "SELECT NODE FROM Q7SRV.INODESTS";
    ASSERT_EQ(hubtest::request(db_->location(), query).status, 0);

    cluster_->stopServer();
    /* The session's connection is lost; the request tries a new one, which is refused. */
    EXPECT_EQ(hubtest::request(db_->location(), query).status, HX_STATUS_HUB_UNREACHABLE);
    const Result r = list(db_->location());
    EXPECT_EQ(r.exitCode, 69);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(oneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("cannot be opened: connection to server"), std::string::npos) << r.err;

    cluster_->startServer();
    hubtest::Reply back = hubtest::request(db_->location(), query);
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(hubtest::rowsOf(back.response, 1),
              (std::vector<std::vector<std::string>>{{"hostA:WV"}, {"hostB:KP"}}));
}

TEST_F(PostgresServerStops, InTheMiddleOfAListingTheRequestFails)
{
    std::string csv = "NODE,PRODUCT,VERSION,RESERVED,Q7ONLINE,THRUNODE,HOSTADDR\n";
    for (int i = 0; i < 3000; ++i)
        csv += "host" + std::to_string(i) +
               ":WV,WV,06.30,LVL=01,Y,srvA,ip.pipe:#10.1.2.3[1918]"
               "<NM>host" +
               std::to_string(i) + "</NM>\n";
    makeHub(db_->location(), csv);
    pauseAtRow(*db_, 2000);

    hxtest::ScratchDir dir;
    Result r;
    std::thread listing([&] {
        r = list(db_->location(), {{"HX_TRACE", "error"}, {"HX_TRACE_FILE", dir.file("trace")}});
    });
    const bool paused = waitForPause(*db_);
    cluster_->stopServer();
    listing.join();
    ASSERT_TRUE(paused);
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, k099E);
    const std::string trace = hxtest::readFile(dir.file("trace"));
    EXPECT_NE(trace.find("the answer was cut off after some rows"), std::string::npos) << trace;
    cluster_->startServer(); /* for the database's removal */
}

} // namespace

namespace
{

TEST(HubLocation, PasswordsAreMaskedWhereverTheyStand)
{
    const struct {
        const char *location;
        const char *shown;
    } cases[] = {
        {"hub.db", "hub.db"},
        {"dir/user:pw@x.db", "dir/user:pw@x.db"}, /* a file name */
        {"postgresql://host/hub", "postgresql://host/hub"},
        {"postgresql://alice@host:5433/hub", "postgresql://alice@host:5433/hub"},
        {"postgresql://alice:pw@host/hub", "postgresql://alice:***@host/hub"},
        {"postgres://alice:p@ss:w@host", "postgres://alice:***@host"},
        {"postgresql://:pw@/hub", "postgresql://:***@/hub"},
        {"postgresql:///hub?password=pw&sslmode=require",
         "postgresql:///hub?password=***&sslmode=require"},
        {"postgresql:///hub?user=a&PassWord=pw&sslpassword=key#x",
         "postgresql:///hub?user=a&PassWord=***&sslpassword=***#x"},
        {"postgresql:///hub?passfile=/home/a/.pgpass",
         "postgresql:///hub?passfile=/home/a/.pgpass"},
        {"postgresql://a:b@h/hub?password=", "postgresql://a:***@h/hub?password=***"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hub::displayLocation(c.location), c.shown) << c.location;

    /* A reason that quotes the location, or its password as written or decoded. */
    EXPECT_EQ(hub::hidePasswords("bad \"postgresql://u:p%41ss@[h/db\", \"p%41ss\", pAss",
                                 "postgresql://u:p%41ss@[h/db"),
              "bad \"postgresql://u:***@[h/db\", \"***\", ***");
}

TEST_F(PostgresHub, ARefusedLocationNeverShowsItsPassword)
{
    for (const std::string location :
         {"postgresql://u:pa%zzss@/db", "postgresql://u:secret@[bad/db",
          "postgresql://u:s%65cret@h:99x/db", "postgresql:///db?password=x%zz"}) {
        const Result r = list(location);
        EXPECT_EQ(r.exitCode, 69) << location;
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        for (const char *secret : {"pa%zzss", "secret", "s%65cret", "x%zz"})
            EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    }
}

} // namespace
