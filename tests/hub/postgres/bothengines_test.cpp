/* The hub's query and answer cases, one table run against every storage engine: a hub file
 * and a PostgreSQL hub made from the same CSV answer every query alike, byte for byte, in the
 * same order (the first selected value bytewise, then the order of insertion), however the
 * rows were stored. */
#include "host/hostsvc.h"
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/postgres/pghub.h"
#include "platform/hub/query/hubquery.h"
#include "tests/hub/support/hubtestsupport.h"
#include "tests/support/pgdatabase.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{

using hubtest::request;
using hubtest::rowsOf;
using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

/* Every NODE once (it is the key); values with control characters, bytes that are not UTF-8,
 * a prefix of another value, upper case before lower, and characters that SQL patterns would
 * take as wildcards or escapes. */
const char kSystems[] = "NODE,PRODUCT,THRUNODE,HOSTADDR,Q7ONLINE\n"
                        "srvB:WV,WV,RTEMS_B,ip.pipe:#10.0.0.2[1918]<NM>hostB</NM>,Y\n"
                        "srvA:WV,WV,RTEMS_A,ip.pipe:#10.0.0.1[1918]<NM>hostA</NM>,Y\n"
                        "dupA,KP,RTEMS_A,first,N\n"
                        "hostA:GX,GX,RTEMS_A,ip.pipe:#10.0.0.1[1918]<NM>hostA</NM>,Y\n"
                        "dupB,YB,RTEMS_B,second,Y\n"
                        "Mixed,wv,RTEMS_A,ip.pipe:#10.0.0.9[1918]<NM>HOSTA</NM>,N\n"
                        "odd?[x]%_*\\,WV,o'brien,\"<a>&amp;</a>\",Y\n"
                        "sub1:GZ,GZ,hostA:GX,,Y\n"
                        "bytes\x01\t\xff\xfe,KP,RTEMS_B,\"\xc3(\xe2\x82\r\n\",N\n"
                        "bytes,KP,RTEMS_B,prefix,Y\n"
                        "\xc3\xa9t\xc3\xa9,XX,RTEMS_C,,Y\n"
                        "Z,WV,RTEMS_C,,N\n";

// The NODE values of kSystems in bytewise order, not in file order: upper case first, "bytes"
// before the longer value it begins, and the \xc3 lead byte last because bytes compare as
// unsigned.
const Names kAllNodes = {"Mixed",   "Z",       "bytes",    "bytes\x01\t\xff\xfe",
                         "dupA",    "dupB",    "hostA:GX", "odd?[x]%_*\\",
                         "srvA:WV", "srvB:WV", "sub1:GZ",  "\xc3\xa9t\xc3\xa9"};

// A condition in the hub's own query syntax and the NODE values it must select, listed in the
// order of the answer, since the tests compare order as well as content.
struct QueryCase {
    const char *where;
    Names nodes;
};

// Entities in a literal are decoded once before comparing: '&amp;amp;' stands for the stored
// '&amp;'. A doubled quote stands for one quote. LIKE without a star is plain equality, so 'dup'
// finds nothing. A column the CSV never gave, such as AFFINITIES, compares equal to ''. AND binds
// tighter than OR: in "PRODUCT = 'WV' OR PRODUCT = 'KP' AND Q7ONLINE = 'Y'" row Z is selected
// although its Q7ONLINE is N, while the same terms with brackets and 'N' select by both.
const QueryCase kConditions[] = {
    {"NODE LIKE '*'", kAllNodes},
    {"PRODUCT = 'wv'", {"Mixed"}},
    {"PRODUCT = 'WV'", {"Z", "odd?[x]%_*\\", "srvA:WV", "srvB:WV"}},
    {"HOSTADDR LIKE '*&lt;NM&gt;hostA&lt;/NM&gt;*'", {"hostA:GX", "srvA:WV"}},
    {"HOSTADDR LIKE '*&lt;NM&gt;HOSTA&lt;/NM&gt;*'", {"Mixed"}},
    {"NODE LIKE 'dup'", {}},
    {"NODE LIKE 'dup*'", {"dupA", "dupB"}},
    {"NODE LIKE 'bytes*'", {"bytes", "bytes\x01\t\xff\xfe"}},
    {"NODE LIKE 'odd?[x]%_*'", {"odd?[x]%_*\\"}},
    {"NODE LIKE 'odd?[x]%_*\\'", {"odd?[x]%_*\\"}},
    {"NODE LIKE '*\\'", {"odd?[x]%_*\\"}},
    {"NODE LIKE 'odd_*'", {}},
    {"NODE LIKE 'odd%'", {}},
    {"NODE LIKE 'o?d*'", {}},
    {"NODE LIKE '*%*'", {"odd?[x]%_*\\"}},
    {"NODE LIKE '*_*'", {"odd?[x]%_*\\"}},
    {"NODE = 'odd?[x]%_*\\'", {"odd?[x]%_*\\"}},
    {"NODE = 'ZZ'", {}},
    {"NODE = 'z'", {}},
    {"NODE LIKE '\xc3\xa9*'", {"\xc3\xa9t\xc3\xa9"}},
    {"THRUNODE = 'o''brien'", {"odd?[x]%_*\\"}},
    {"HOSTADDR = '&lt;a&gt;&amp;amp;&lt;/a&gt;'", {"odd?[x]%_*\\"}},
    {"HOSTADDR = ''", {"Z", "sub1:GZ", "\xc3\xa9t\xc3\xa9"}},
    {"AFFINITIES = ''", kAllNodes},
    {"THRUNODE = 'RTEMS_A' OR THRUNODE = 'RTEMS_C' OR THRUNODE = 'none'",
     {"Mixed", "Z", "dupA", "hostA:GX", "srvA:WV", "\xc3\xa9t\xc3\xa9"}},
    {"PRODUCT = 'WV' OR PRODUCT = 'KP' AND Q7ONLINE = 'Y'",
     {"Z", "bytes", "odd?[x]%_*\\", "srvA:WV", "srvB:WV"}},
    {"(PRODUCT = 'WV' OR PRODUCT = 'KP') AND Q7ONLINE = 'N'", {"Z", "bytes\x01\t\xff\xfe", "dupA"}},
    {"(PRODUCT = 'WV') AND (THRUNODE = 'RTEMS_A') OR (THRUNODE = 'hostA:GX')",
     {"srvA:WV", "sub1:GZ"}},
};

/* The queries whose answers the engines must give byte for byte alike. */
std::vector<std::string> everyQuery()
{
    // PRODUCT and THRUNODE repeat across rows, so the queries that select them first also compare
    // how each engine breaks ties. The first query includes columns that the CSV leaves out.
    std::vector<std::string> queries = {
        "SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM Q7SRV.INODESTS",
        "SELECT PRODUCT, NODE, HOSTADDR FROM Q7SRV.INODESTS",
        "SELECT HOSTADDR, NODE FROM Q7SRV.INODESTS WHERE Q7ONLINE = 'N'",
        "SELECT THRUNODE, NODE FROM Q7SRV.INODESTS WHERE NODE LIKE '*'",
        "SELECT RETVAL, RETMSGID FROM VRX.VRXDPLY",
    };
    // HOSTADDR is selected too, so that markup, line ends and bytes that are not UTF-8 take part
    // in the comparison.
    for (const QueryCase &c : kConditions)
        queries.push_back(std::string("SELECT NODE, HOSTADDR FROM Q7SRV.INODESTS WHERE ") +
                          c.where);
    return queries;
}

/* A hub made by the engine of one kind of location, from kSystems. */
class EngineHub
{
public:
    // Any name other than "postgres" gives a hub file. After that the two kinds differ only in
    // their location: both are filled by the same call from the same text, so their insertion
    // order is the same.
    explicit EngineHub(const std::string &engine)
    {
        if (engine == "postgres") {
            database_ = std::make_unique<hxtest::PgDatabase>();
            location_ = database_->location();
        } else {
            location_ = dir_.file("hub.db");
        }
        hubtest::makeHub(location_, kSystems);
    }
    const std::string &location() const { return location_; }

private:
    hubtest::ScratchDir dir_;
    // Null for a hub file. It is held here so that the database object lasts as long as the
    // location given out for it.
    std::unique_ptr<hxtest::PgDatabase> database_;
    std::string location_;
};

class EveryEngine : public testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        // Asked before the hub is made, because making it constructs a PgDatabase. The sqlite
        // instance does not ask, so it needs no server.
        if (GetParam() == "postgres")
            HXTEST_NEEDS_POSTGRES();
        hub_ = std::make_unique<EngineHub>(GetParam());
    }

    // `columns` must be the number of columns the query selects, since the answer is cut into rows
    // by it. A failed request is recorded as a test failure and gives no rows, so a case that
    // expects an empty answer cannot pass on an error.
    Rows select(const std::string &query, int columns)
    {
        hubtest::Reply reply = request(hub_->location(), query);
        EXPECT_EQ(reply.status, 0) << query;
        return reply.status == 0 ? rowsOf(reply.response, columns) : Rows{};
    }

    // Keeps the order of the answer, so comparing the result with a list checks the order too.
    Names nodes(const std::string &where)
    {
        Names names;
        for (const auto &row : select("SELECT NODE FROM Q7SRV.INODESTS WHERE " + where, 1))
            names.push_back(row[0]);
        return names;
    }

    std::unique_ptr<EngineHub> hub_;
};

TEST_P(EveryEngine, RowsComeByTheFirstValueBytewiseThenByInsertion)
{
    // Both KP rows tie on the first value. The longer "bytes\x01..." was inserted first and so
    // comes first, although sorting by NODE would put "bytes" ahead of it.
    EXPECT_EQ(
        select("SELECT PRODUCT, NODE FROM Q7SRV.INODESTS WHERE THRUNODE = 'RTEMS_B'", 2),
        (Rows{{"KP", "bytes\x01\t\xff\xfe"}, {"KP", "bytes"}, {"WV", "srvB:WV"}, {"YB", "dupB"}}));
    // The three Y rows come as srvB, srvA, odd, their order in kSystems, which is neither
    // ascending nor descending by NODE.
    EXPECT_EQ(select("SELECT Q7ONLINE, NODE FROM Q7SRV.INODESTS WHERE PRODUCT = 'WV'", 2),
              (Rows{{"N", "Z"}, {"Y", "srvB:WV"}, {"Y", "srvA:WV"}, {"Y", "odd?[x]%_*\\"}}));
    /* Values with control characters and bytes that are not UTF-8 come back as they went in. */
    EXPECT_EQ(select("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE LIKE 'bytes?*'", 1), Rows{});
    // Two rows match 'bytes*', and Q7ONLINE leaves the one whose HOSTADDR has a line end inside
    // it; the quotes in the CSV kept that line end in the value.
    EXPECT_EQ(select("SELECT HOSTADDR, NODE FROM Q7SRV.INODESTS WHERE NODE LIKE 'bytes*' AND "
                     "Q7ONLINE = 'N'",
                     2),
              (Rows{{"\xc3(\xe2\x82\r\n", "bytes\x01\t\xff\xfe"}}));
}

TEST_P(EveryEngine, ConditionsMatchBytesWithOnlyStarAsWildcard)
{
    for (const QueryCase &c : kConditions)
        EXPECT_EQ(nodes(c.where), c.nodes) << c.where;
}

TEST_P(EveryEngine, LongConditionChainsRun)
{
    // No row has THRUNODE 'none' or 'n0' to 'n2999', so the one expected row comes from the last
    // term, and a chain cut short would find nothing. The length is well past SQLite's default
    // expression depth limit of 1000.
    std::string where = "(THRUNODE = 'none'";
    for (int i = 0; i < 3000; ++i)
        where += " OR THRUNODE = 'n" + std::to_string(i) + "'";
    where += ") OR (THRUNODE = 'hostA:GX')";
    EXPECT_EQ(nodes(where), Names{"sub1:GZ"});

    // Here only the first term matches. Each bracket pairs a PRODUCT that no row has with a LIKE
    // that matches every row, so a single AND taken as OR would return the whole table.
    std::string mixed = "NODE = 'dupA'";
    for (int i = 0; i < 500; ++i)
        mixed += " OR (PRODUCT = 'p" + std::to_string(i) + "' AND NODE LIKE '*')";
    EXPECT_EQ(nodes(mixed), Names{"dupA"});
}

TEST_P(EveryEngine, RefusedQueriesAreRefusedBeforeTheEngine)
{
    // In turn: a statement that is not a SELECT, an unknown table, an unknown column, and text
    // after the end of the condition.
    for (const char *query : {"UPDATE Q7SRV.INODESTS", "SELECT NODE FROM Q7SRV.NODES",
                              "SELECT NODE, FOO FROM Q7SRV.INODESTS",
                              "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'x'; DELETE"}) {
        hubtest::Reply reply = request(hub_->location(), query);
        EXPECT_NE(reply.status, 0) << query;
        // A hub that could not be reached would also give a nonzero status; this tells a refusal
        // from that.
        EXPECT_NE(reply.status, HX_STATUS_HUB_UNREACHABLE) << query;
    }
    // The hub still answers a good query after the refusals.
    EXPECT_EQ(select("SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'dupA'", 1), (Rows{{"dupA"}}));
}

// The parameter serves twice: it picks the engine in EngineHub and is the test's name suffix, so a
// new value must be made of characters GoogleTest allows in names.
INSTANTIATE_TEST_SUITE_P(Engines, EveryEngine, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string> &caseInfo) {
                             return caseInfo.param;
                         });

TEST(BothEngines, AnswerEveryQueryByteForByteAlike)
{
    HXTEST_NEEDS_POSTGRES();
    EngineHub file("sqlite"), postgres("postgres");
    for (const std::string &query : everyQuery()) {
        hubtest::Reply fromFile = request(file.location(), query);
        // The status is checked before the bytes, since two failed requests could otherwise
        // compare as alike.
        ASSERT_EQ(fromFile.status, 0) << query;
        const std::string expected = fromFile.response;
        hubtest::Reply fromPostgres = request(postgres.location(), query);
        ASSERT_EQ(fromPostgres.status, 0) << query;
        // The whole answer is compared, not the rows parsed from it, so a difference in how a
        // value is encoded fails as well.
        EXPECT_EQ(std::string(fromPostgres.response), expected) << query;
    }
}

/* Hubs stored in some order (one import after another), and a query whose answer must come
 * in the hub's order whatever that storage order was. */
struct OrderCase {
    // Used as the test's name suffix, so letters, digits and underscores only, and different in
    // each case.
    const char *name;
    // All go into the same hub, so a later text can update rows that an earlier one stored.
    std::vector<std::string> imports; /* CSV texts, imported in turn */
    const char *query;                /* two columns */
    Rows rows;
};

// Ends the header and each line with a newline: csv("NODE,PRODUCT", {"a,WV"}) gives
// "NODE,PRODUCT\na,WV\n". The lines go in as they are, so a value that needs CSV quotes must bring
// them.
std::string csv(const char *header, std::initializer_list<const char *> lines)
{
    std::string text = std::string(header) + "\n";
    for (const char *line : lines)
        text.append(line).append("\n");
    return text;
}

// Selecting NODE, the key, first leaves no ties; selecting PRODUCT first makes ties that the order
// of insertion must settle.
const char *const kNodeProduct = "SELECT NODE, PRODUCT FROM Q7SRV.INODESTS";
const char *const kProductNode = "SELECT PRODUCT, NODE FROM Q7SRV.INODESTS";

class StorageOrder : public testing::TestWithParam<OrderCase>
{
protected:
    // Every case compares the two engines, so the whole suite needs the server, the hub file's
    // half included.
    void SetUp() override { HXTEST_NEEDS_POSTGRES(); }
};

TEST_P(StorageOrder, EveryEngineAnswersInTheHubsOrder)
{
    const OrderCase &c = GetParam();
    hubtest::ScratchDir dir;
    hxtest::PgDatabase db;
    const std::string file = dir.file("hub.db");
    // Stops at the first import that fails, since the later checks would only report its
    // consequences.
    for (const std::string &location : {file, db.location()})
        for (const std::string &text : c.imports)
            ASSERT_NO_FATAL_FAILURE(hubtest::makeHub(location, text)) << text;
    const hubtest::Reply fromFile = request(file, c.query);
    ASSERT_EQ(fromFile.status, 0);
    // The file's answer is held to the listed rows, and the PostgreSQL answer below to the file's
    // bytes, so both are tied to the list.
    EXPECT_EQ(rowsOf(fromFile.response, 2), c.rows);
    const std::string expected = fromFile.response;
    const hubtest::Reply fromPostgres = request(db.location(), c.query);
    ASSERT_EQ(fromPostgres.status, 0);
    EXPECT_EQ(std::string(fromPostgres.response), expected) << "held, then counted";

    /* Nothing held: every row handed on as it comes from the server. */
    hub::postgres::ReadOptions options;
    // The request above used the default options. With no bytes to hold, the same query takes the
    // other path through the reader, which must give the same order.
    options.holdBytes = 0;
    std::unique_ptr<hub::Hub> hub;
    // Opened directly rather than through a request, because the options are passed here; the
    // query therefore has to be parsed by hand before it is run.
    ASSERT_TRUE(hubtest::ok(hub::postgres::ReadHub::open(db.location(), hub, options)));
    hub::Query query;
    ASSERT_TRUE(hubtest::ok(hub::parseQuery(c.query, query)));
    hubtest::CollectingSink streamed(2);
    ASSERT_TRUE(hubtest::ok(hub->runQuery(query, streamed)));
    // Shows that the rows really were streamed: the sink was not told their number beforehand.
    // Without this check the rows could match by way of the held path again.
    EXPECT_FALSE(streamed.rowsKnown());
    EXPECT_EQ(streamed.rows, c.rows);
}

// In AnUpdatedRowKeepsItsPlace the imports store c, a, b, then update c, then add d and update a;
// all tie on WV, so the answer is c, a, b, d. In PrefixesAndHighBytes n3 and n10 share the value
// "a" and n3 comes first by insertion, though "n10" sorts lower as text. In
// AConditionLeavesRowsOut the THRUNODE test drops e, and '*V' drops b and d.
INSTANTIATE_TEST_SUITE_P(
    Hub, StorageOrder,
    testing::Values(OrderCase{"InOrder",
                              {csv("NODE,PRODUCT", {"a,WV", "b,KP", "c,WV"})},
                              kNodeProduct,
                              {{"a", "WV"}, {"b", "KP"}, {"c", "WV"}}},
                    OrderCase{"Reverse",
                              {csv("NODE,PRODUCT", {"d,WV", "c,KP", "b,WV", "a,YB"})},
                              kNodeProduct,
                              {{"a", "YB"}, {"b", "WV"}, {"c", "KP"}, {"d", "WV"}}},
                    OrderCase{"EqualKeysByStorage",
                              {csv("NODE,PRODUCT", {"e,WV", "a,KP", "d,WV", "b,KP", "c,WV"})},
                              kProductNode,
                              {{"KP", "a"}, {"KP", "b"}, {"WV", "e"}, {"WV", "d"}, {"WV", "c"}}},
                    /* An import that updates a row keeps it where it was stored first, wherever the
                     * database puts its new version. */
                    OrderCase{"AnUpdatedRowKeepsItsPlace",
                              {csv("NODE,PRODUCT", {"c,WV", "a,WV", "b,WV"}),
                               csv("NODE,PRODUCT,VERSION", {"c,WV,06.30"}),
                               csv("NODE,PRODUCT", {"d,WV", "a,WV"})},
                              kProductNode,
                              {{"WV", "c"}, {"WV", "a"}, {"WV", "b"}, {"WV", "d"}}},
                    OrderCase{"PrefixesAndHighBytes",
                              {csv("NODE,PRODUCT,HOSTADDR",
                                   {"n1,WV,ab", "n2,WV,", "n3,WV,a", "n4,WV,\xff", "n5,WV,abc",
                                    "n6,WV,a\x01", "n7,WV,\xc3\xa9", "n8,WV,Z", "n9,WV,\x80",
                                    "n10,WV,a"})},
                              "SELECT HOSTADDR, NODE FROM Q7SRV.INODESTS",
                              {{"", "n2"},
                               {"Z", "n8"},
                               {"a", "n3"},
                               {"a", "n10"},
                               {"a\x01", "n6"},
                               {"ab", "n1"},
                               {"abc", "n5"},
                               {"\x80", "n9"},
                               {"\xc3\xa9", "n7"},
                               {"\xff", "n4"}}},
                    OrderCase{"AConditionLeavesRowsOut",
                              {csv("NODE,PRODUCT,THRUNODE", {"f,WV,s1", "b,KP,s1", "e,WV,s2",
                                                             "a,WV,s1", "d,YB,s1", "c,WV,s1"})},
                              "SELECT PRODUCT, NODE FROM Q7SRV.INODESTS WHERE THRUNODE = 's1' AND "
                              "PRODUCT LIKE '*V'",
                              {{"WV", "f"}, {"WV", "a"}, {"WV", "c"}}}),
    [](const testing::TestParamInfo<OrderCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

} // namespace
