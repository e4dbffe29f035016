/* Hostile hub files: objects in the place of the hub's tables that a query would have to
 * compute (an endless recursive view), tables whose rows have no order, and a query that runs
 * past its bound. Each ends, within a bound of its own, in a clear message and a defined exit
 * code. */
#include "tests/e2e/e2e_support.h"
#include "tests/hostile/hostile_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using hostile::HubWriter;
using hxtest::Result;

const char kWv[] = "00000000000400000000000000000000";

/* The longest any run here may take before it is killed: a run that does not end by itself
 * fails the test instead of filling the disk or hanging the suite. */
const char kKillAfterSeconds[] = "120";

/* hxcli --hub HUB --output csv listsystems ARGS..., killed if it runs past the bound above. */
Result boundedList(const std::string &hub, const std::vector<std::string> &args,
                   const hxtest::Environment &env = {})
{
    std::vector<std::string> words = {"timeout", "--signal=KILL", kKillAfterSeconds};
    const std::vector<std::string> wrapper = hxtest::wrapperWords();
    words.insert(words.end(), wrapper.begin(), wrapper.end());
    for (const std::string &word :
         {std::string(hxtest::hxcliPath()), std::string("--hub"), hub, std::string("--output"),
          std::string("csv"), std::string("listsystems")})
        words.push_back(word);
    words.insert(words.end(), args.begin(), args.end());
    return hxtest::runWords(words, env);
}

std::string notAHub(const std::string &hub, const std::string &why)
{
    return "hxcli: the hub " + hub + " cannot be opened: not a hub file (" + why + ")\n";
}

const char kColumns[] =
    "NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE, THRUNODE, HOSTADDR";

TEST(HostileSchema, ObjectsInThePlaceOfTheHubsTablesAreNoHub)
{
    const std::string endless =
        std::string("CREATE VIEW INODESTS(") + kColumns +
        ") AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
        "SELECT printf('%020d', n), '', 'WV', '06.30', 'LVL=01', 'Y', 'HUB', '' FROM r";
    const struct {
        const char *what;
        std::string replace; /* SQL run on a good hub */
        std::string why;
    } cases[] = {
        {"an endless recursive view", "DROP TABLE INODESTS; " + endless,
         "INODESTS is a view, not a table"},
        {"a table without rowid",
         "DROP TABLE INODESTS; CREATE TABLE INODESTS(NODE TEXT PRIMARY KEY, AFFINITIES, PRODUCT, "
         "VERSION, RESERVED, Q7ONLINE, THRUNODE, HOSTADDR) WITHOUT ROWID; "
         "INSERT INTO INODESTS VALUES('a', '', 'WV', '06.30', '', 'Y', 'HUB', '')",
         "INODESTS is a table WITHOUT ROWID, whose rows have no order"},
        {"a virtual table",
         std::string("DROP TABLE INODESTS; CREATE VIRTUAL TABLE INODESTS USING fts5(") + kColumns +
             ")",
         "INODESTS is a virtual table, not a table of rows"},
        {"a generated column",
         "DROP TABLE INODESTS; CREATE TABLE INODESTS(N, NODE GENERATED ALWAYS AS (N || 'x'), "
         "AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE, THRUNODE, HOSTADDR)",
         "column NODE of INODESTS is generated, not stored"},
        {"a column that hides the rowid",
         std::string("DROP TABLE INODESTS; CREATE TABLE INODESTS(") + kColumns + ", RowId)",
         "INODESTS has a column named RowId, which hides the order of its rows"},
        {"a view of users", "DROP TABLE AUTHUSERS; CREATE VIEW AUTHUSERS(USERNAME) AS SELECT 'x'",
         "AUTHUSERS is a view, not a table"},
        {"a view of deployments",
         "DROP TABLE VRXDPLY; CREATE VIEW VRXDPLY AS SELECT * FROM INODESTS",
         "VRXDPLY is a view, not a table"},
    };
    for (const auto &c : cases) {
        hxtest::ScratchDir dir;
        const std::string hub = dir.file("hostile.db");
        hxtest::makeHub(hub, {{"a", kWv, "WV", "06.30", "", "Y", "HUB", ""}},
                        {hxtest::currentUser()});
        hxtest::execSql(hub, c.replace);
        const Result r = boundedList(hub, {}, {{"SQLITE_TMPDIR", dir.path()}});
        EXPECT_EQ(r.signal, 0) << c.what << ": stopped only by the test's bound";
        EXPECT_EQ(r.exitCode, 69) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, notAHub(hub, c.why)) << c.what;
    }
}

/* A query of a real table that runs longer than HX_QUERY_TIMEOUT is stopped there: the user
 * sees the request fail (099E), and the trace says which bound was hit. */
TEST(HostileSchema, AQueryPastItsBoundIsStopped)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("large.db");
    {
        HubWriter writer(hub);
        for (int i = 0; i < 200000; ++i)
            writer.add({"host" + std::to_string(1000000 + i) + ":WV", kWv, "WV", "06.30", "LVL=01",
                        "Y", "HUB", "<NM>h</NM>"});
    }
    const Result r = boundedList(hub, {}, {{"HX_QUERY_TIMEOUT", "0.001"}, {"HX_TRACE", "error"}});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 8) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("099E: The request to the hub failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("hub request failed, status 9: query failed on hub " + hub +
                         ": the query ran longer than HX_QUERY_TIMEOUT allows (0.001 s) and "
                         "was stopped"),
              std::string::npos)
        << r.err;

    /* Under the default bound the same query of every row runs to its end (it finds no
     * system of that type). */
    const Result scanned = boundedList(hub, {"-t", "zz"}, {{"HX_TRACE", "error"}});
    EXPECT_EQ(scanned.exitCode, 0) << scanned.err;
    EXPECT_EQ(scanned.err.find("HX_QUERY_TIMEOUT"), std::string::npos) << scanned.err;
}

} // namespace
