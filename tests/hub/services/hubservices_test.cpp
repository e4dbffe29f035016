/* The host services against real hub files: requests, order, matching, refusals and their
 * trace lines, unreachable hubs, read-only use and the authorisation check. */
#include "host/hostsvc.h"
#include "host/ras1.h"
#include "tests/hub/support/hubtestsupport.h"
#include "tests/support/tracecapture.h"
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/core/hubuser.h"
#include "platform/hostsvc/hxsession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using hubtest::readFile;
using hubtest::request;
using hubtest::rowsOf;
using Rows = std::vector<std::vector<std::string>>;

// The rows are picked for the tests below: srvB is stored before srvA to tell key order from
// insertion order, Mixed differs from others only by case in its product and host name, the odd
// name is full of pattern characters, one address contains a literal "&amp;", and sub1 has an
// empty address.
const char kSystems[] = "NODE,PRODUCT,THRUNODE,HOSTADDR,Q7ONLINE\n"
                        "srvB:WV,WV,RTEMS_B,ip.pipe:#10.0.0.2[1918]<NM>hostB</NM>,Y\n"
                        "srvA:WV,WV,RTEMS_A,ip.pipe:#10.0.0.1[1918]<NM>hostA</NM>,Y\n"
                        "dup,KP,RTEMS_A,first,N\n"
                        "hostA:GX,GX,RTEMS_A,ip.pipe:#10.0.0.1[1918]<NM>hostA</NM>,Y\n"
                        "dup (second),YB,RTEMS_B,second,Y\n"
                        "Mixed,wv,RTEMS_A,ip.pipe:#10.0.0.9[1918]<NM>HOSTA</NM>,N\n"
                        "odd?[x]%_*,WV,o'brien,\"<a>&amp;</a>\",Y\n"
                        "sub1:GZ,GZ,hostA:GX,,Y\n";

class HubServices : public testing::Test
{
protected:
    void SetUp() override
    {
        hub_ = dir_.file("hub.db");
        hubtest::makeHub(hub_, kSystems);
        /* Two systems of one NODE, as a hub written by other means than hxhub (which updates a
         * system in its place) may hold them. */
        hubtest::execSql(hub_, "DROP INDEX IF EXISTS INODESTS_KEY; UPDATE INODESTS SET NODE = "
                               "'dup' WHERE NODE = 'dup (second)'");
    }

    // A failed request is recorded with its query and gives no rows, so the null response is never
    // parsed.
    Rows select(const std::string &query, int columns)
    {
        hubtest::Reply reply = request(hub_, query);
        EXPECT_EQ(reply.status, 0) << query;
        return reply.status == 0 ? rowsOf(reply.response, columns) : Rows{};
    }

    // NODE is the first column of the query, so the names come in byte order, and equal names
    // appear once for each row.
    std::vector<std::string> nodes(const std::string &where)
    {
        std::vector<std::string> names;
        for (const auto &row : select("SELECT NODE FROM Q7SRV.INODESTS WHERE " + where, 1))
            names.push_back(row[0]);
        return names;
    }

    hubtest::ScratchDir dir_;
    std::string hub_;
};

TEST_F(HubServices, RowsComeByTheFirstColumnThenByInsertion)
{
    // Byte order puts capitals first, so Mixed precedes dup. The two dup rows have equal keys and
    // keep the order they were stored in, KP before YB.
    Rows rows = select("SELECT NODE, PRODUCT FROM Q7SRV.INODESTS WHERE THRUNODE = 'RTEMS_A' OR "
                       "THRUNODE = 'RTEMS_B'",
                       2);
    EXPECT_EQ(rows, (Rows{{"Mixed", "wv"},
                          {"dup", "KP"},
                          {"dup", "YB"},
                          {"hostA:GX", "GX"},
                          {"srvA:WV", "WV"},
                          {"srvB:WV", "WV"}}));
    // All three rows have the same key here, so insertion order alone decides: srvB, srvA, then
    // the odd name.
    Rows byProduct = select("SELECT PRODUCT, NODE FROM Q7SRV.INODESTS WHERE PRODUCT = 'WV'", 2);
    EXPECT_EQ(byProduct, (Rows{{"WV", "srvB:WV"}, {"WV", "srvA:WV"}, {"WV", "odd?[x]%_*"}}));
}

// A LIKE without a star is a plain comparison of the whole value: 'dup' finds both rows and 'du'
// none. The characters ?, [, ], % and _ stand for themselves, so 'odd?[x]%_*' finds its row while
// 'o?d*' and 'odd%' find nothing.
TEST_F(HubServices, ConditionsMatchCaseSensitivelyWithOnlyStarAsWildcard)
{
    using Names = std::vector<std::string>;
    // The conditions are written as XML text and decoded once before they are matched: "&amp;amp;"
    // becomes the "&amp;" stored in the hub. AFFINITIES is not in the CSV and reads as empty for
    // every row. AND binds tighter than OR: in "WV OR KP AND Y" the KP row is offline and drops
    // out, while all WV rows stay. With the parentheses and 'N' only that KP row is left, since
    // Mixed has the product wv in small letters.
    struct Case {
        const char *where;
        Names nodes;
    } cases[] = {
        {"PRODUCT = 'wv'", {"Mixed"}},
        {"HOSTADDR LIKE '*&lt;NM&gt;hostA&lt;/NM&gt;*'", {"hostA:GX", "srvA:WV"}},
        {"HOSTADDR LIKE '*&lt;NM&gt;HOSTA&lt;/NM&gt;*'", {"Mixed"}},
        {"NODE LIKE 'dup'", {"dup", "dup"}},
        {"NODE LIKE 'du'", {}},
        {"NODE LIKE '*'",
         {"Mixed", "dup", "dup", "hostA:GX", "odd?[x]%_*", "srvA:WV", "srvB:WV", "sub1:GZ"}},
        {"NODE LIKE 'odd?[x]%_*'", {"odd?[x]%_*"}},
        {"NODE LIKE 'odd_*'", {}},
        {"NODE LIKE 'odd%'", {}},
        {"NODE LIKE 'o?d*'", {}},
        {"NODE = 'odd?[x]%_*'", {"odd?[x]%_*"}},
        {"THRUNODE = 'o''brien'", {"odd?[x]%_*"}},
        {"HOSTADDR = '&lt;a&gt;&amp;amp;&lt;/a&gt;'", {"odd?[x]%_*"}},
        {"HOSTADDR = ''", {"sub1:GZ"}},
        {"AFFINITIES = ''",
         {"Mixed", "dup", "dup", "hostA:GX", "odd?[x]%_*", "srvA:WV", "srvB:WV", "sub1:GZ"}},
        {"PRODUCT = 'WV' OR PRODUCT = 'KP' AND Q7ONLINE = 'Y'",
         {"odd?[x]%_*", "srvA:WV", "srvB:WV"}},
        {"(PRODUCT = 'WV' OR PRODUCT = 'KP') AND Q7ONLINE = 'N'", {"dup"}},
        {"(PRODUCT = 'WV') AND (THRUNODE = 'RTEMS_A') OR (THRUNODE = 'hostA:GX')",
         {"srvA:WV", "sub1:GZ"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nodes(c.where), c.nodes) << c.where;
}

TEST_F(HubServices, LongConditionChainsRun)
{
    // The chain has 3002 conditions and only the last one matches a row. A limit on the length or
    // depth of a condition, in the parser or in the database, would make the request fail here.
    std::string where = "(THRUNODE = 'none'";
    for (int i = 0; i < 3000; ++i)
        where += " OR THRUNODE = 'n" + std::to_string(i) + "'";
    where += ") OR (THRUNODE = 'hostA:GX')";
    EXPECT_EQ(nodes(where), std::vector<std::string>{"sub1:GZ"});
}

TEST_F(HubServices, EveryAnswerLivesUntilTheCommandEnds)
{
    hubtest::Reply first = request(hub_, "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'srvA:WV'");
    ASSERT_EQ(first.status, 0);
    // The text is copied so that the check after 50 more answers notices if the first one was
    // moved, freed or overwritten. The caller's pointer must stay good as long as the session
    // lasts.
    const std::string copy(hx::session().responseText(first.response));
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(request(hub_, "SELECT NODE, HOSTADDR FROM Q7SRV.INODESTS").status, 0);
    EXPECT_EQ(copy, hx::session().responseText(first.response));
    EXPECT_EQ(rowsOf(first.response, 1), (Rows{{"srvA:WV"}}));
}

TEST_F(HubServices, TheChildValueAndTheRowValueOfAHostAddress)
{
    hubtest::Reply reply = request(
        hub_, "SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE='srvA:WV' AND (PRODUCT = 'WV')");
    ASSERT_EQ(reply.status, 0);
    char *value = nullptr;
    ASSERT_EQ(parseChildValueFromSoapResponse("HOSTADDR", "NM", reply.response, &value), 0);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "hostA");
    // The value belongs to the caller, who releases it with free().
    std::free(value);
    /* The row's value is the decoded text, so a search for "<NM>" in it finds the name too. */
    EXPECT_EQ(rowsOf(reply.response, 1), (Rows{{"ip.pipe:#10.0.0.1[1918]<NM>hostA</NM>"}}));
}

TEST_F(HubServices, RefusedQueriesFailWithATraceLineThatSaysWhy)
{
    // The first two queries are not well-formed XML, as a bare < or & must be escaped, and are
    // refused before the query itself is read. The others are well formed and fail on the
    // statement, the table, the column and the missing condition after AND.
    struct Case {
        const char *query;
        const char *traced;
    } cases[] = {
        {"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = '<NM>'", "malformed request"},
        {"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'a & b'", "malformed request"},
        {"UPDATE Q7SRV.INODESTS", "statement UPDATE is not run"},
        {"SELECT NODE FROM Q7SRV.NODES", "unknown table [Q7SRV.NODES]"},
        {"SELECT NODE, FOO FROM Q7SRV.INODESTS", "unknown column [FOO]"},
        {"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'x' AND", "expected a column name"},
    };
    for (const Case &c : cases) {
        // A new capture for each query keeps the trace line of one case from satisfying the next.
        hxtest::TraceCapture trace("error");
        hubtest::Reply reply = request(hub_, c.query);
        EXPECT_NE(reply.status, 0) << c.query;
        // A refused query must not look like a hub that is down.
        EXPECT_NE(reply.status, HX_STATUS_HUB_UNREACHABLE) << c.query;
        EXPECT_EQ(reply.response, nullptr);
        EXPECT_NE(trace.text().find(c.traced), std::string::npos) << c.query << "\n"
                                                                  << trace.text();
        std::remove(dir_.file("trace.log").c_str());
    }
}

TEST_F(HubServices, AHubThatCannotBeOpenedIsUnreachable)
{
    hubtest::writeFile(dir_.file("text.db"), "this is not a database, only some text\n");
    // The missing file, the directory and the text file fail in different ways inside SQLite, but
    // the caller gets the same status for each.
    for (const std::string &path :
         {dir_.file("missing.db"), dir_.path(), dir_.file("text.db"), std::string()}) {
        hubtest::Reply reply = request(path, "SELECT NODE FROM Q7SRV.INODESTS");
        EXPECT_EQ(reply.status, HX_STATUS_HUB_UNREACHABLE) << "hub [" << path << "]";
        EXPECT_EQ(reply.response, nullptr);
    }
    EXPECT_FALSE(hubtest::fileExists(dir_.file("missing.db")));
    /* The request is checked first: a malformed one is never "unreachable". */
    EXPECT_EQ(request(dir_.file("missing.db"), "NODE = '<'").status, 2);
}

TEST_F(HubServices, QueriesLeaveTheHubFileAsItWas)
{
    const std::string before = readFile(hub_);
    ASSERT_EQ(request(hub_, "SELECT NODE FROM Q7SRV.INODESTS").status, 0);
    // A second statement after the semicolon gets the whole request refused; the first part is not
    // run on its own.
    ASSERT_NE(request(hub_, "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'x'; DELETE").status, 0);
    EXPECT_EQ(readFile(hub_), before);
    EXPECT_FALSE(hubtest::fileExists(hub_ + "-journal"));
    EXPECT_FALSE(hubtest::fileExists(hub_ + "-wal"));
    /* A name that looks like a URI is still only a file name. */
    hubtest::Reply reply =
        request("file:" + dir_.file("x.db") + "?mode=rwc", "SELECT NODE FROM Q7SRV.INODESTS");
    // Read as an SQLite URI, mode=rwc would ask for the file to be created. Taken as a plain name
    // it leads to no existing file, so the hub is unreachable.
    EXPECT_EQ(reply.status, HX_STATUS_HUB_UNREACHABLE);
    EXPECT_FALSE(hubtest::fileExists(dir_.file("x.db")));
}

TEST_F(HubServices, AHubWithoutItsTablesFailsButIsReachable)
{
    // SQLite takes an empty file for an empty database, so it opens, and the request fails only
    // when the table is not found. This is why the status differs from that of the text file
    // above.
    hubtest::writeFile(dir_.file("empty.db"), "");
    int status = request(dir_.file("empty.db"), "SELECT NODE FROM Q7SRV.INODESTS").status;
    EXPECT_NE(status, 0);
    EXPECT_NE(status, HX_STATUS_HUB_UNREACHABLE);
}

TEST_F(HubServices, NullArgumentsAreRefused)
{
    // The pointer starts as a non-null value so that the check for null proves the call cleared
    // it. It is never dereferenced.
    char *response = reinterpret_cast<char *>(&response);
    // issueSoapRequest() is called directly here, so the test sets the hub path in the session
    // itself.
    hx::session().hubPath = hub_;
    EXPECT_NE(issueSoapRequest(nullptr, nullptr, 0, &response, nullptr), 0);
    EXPECT_EQ(response, nullptr);
    EXPECT_NE(issueSoapRequest(nullptr, "SELECT NODE FROM Q7SRV.INODESTS", 0, nullptr, nullptr), 0);
    // The 7 must become 0 even though there is no response to parse, so that a caller looping over
    // the count does nothing.
    int rows = 7;
    char **values = nullptr;
    EXPECT_NE(parseSoapResponseIntoArray(nullptr, &rows, 1, &values), 0);
    EXPECT_EQ(rows, 0);
    char *value = reinterpret_cast<char *>(&rows);
    EXPECT_NE(parseChildValueFromSoapResponse("HOSTADDR", "NM", nullptr, &value), 0);
    EXPECT_EQ(value, nullptr);
}

TEST(UserAuthorization, FollowsTheHubsListOfUsers)
{
    std::string me;
    ASSERT_TRUE(hubtest::ok(hub::effectiveUserName(me)));
    hubtest::ScratchDir dir;
    const std::string hubPath = dir.file("hub.db");
    ASSERT_TRUE(hubtest::ok(hub::createHub(hubPath)));
    hx::session().hubPath = hubPath;
    // A newly created hub lists no users, so nobody is authorised.
    EXPECT_FALSE(getUserAuthorization());

    // The name with an "x" added begins with the user's own name, so a match on a prefix would
    // wrongly authorise the user. Only the whole name counts.
    ASSERT_TRUE(hubtest::ok(hub::authorizeUsers(hubPath, {"someone", me + "x"})));
    EXPECT_FALSE(getUserAuthorization());
    ASSERT_TRUE(hubtest::ok(hub::authorizeUsers(hubPath, {me})));
    // The user is found although the hub was written after the earlier checks: the answer is read
    // from the hub at each call and not remembered.
    EXPECT_TRUE(getUserAuthorization());

    /* A hub that cannot answer does not say "not authorised": the command goes on, and its
     * first request reports the hub's failure with its own code. */
    hx::session().hubPath = dir.file("missing.db");
    EXPECT_TRUE(getUserAuthorization());
    EXPECT_EQ(request(dir.file("missing.db"), "SELECT NODE FROM Q7SRV.INODESTS").status,
              HX_STATUS_HUB_UNREACHABLE);
    // Neither the check nor the request may create the hub it failed to find.
    EXPECT_FALSE(hubtest::fileExists(dir.file("missing.db")));
}

} // namespace
