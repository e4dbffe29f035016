/* Answers read in the hub's order through an index, against the same answers gathered and
 * sorted: the same rows in the same order, handed on while the hub is still being read. */
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/query/hubquery.h"
#include "platform/hub/sqlite/sqlitehub.h"
#include "tests/hub/support/hubtestsupport.h"
#include "tests/support/hubfiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Rows = std::vector<std::vector<std::string>>;

using hubtest::CollectingSink;

std::unique_ptr<hub::Hub> openHub(const std::string &path, std::size_t gatherBytes)
{
    std::unique_ptr<hub::Hub> opened;
    hub::sqlite::ReadOptions options;
    options.gatherBytes = gatherBytes;
    EXPECT_TRUE(hubtest::ok(hub::sqlite::ReadHub::open(path, opened, options)));
    return opened;
}

void runQuery(hub::Hub &hub, const std::string &text, CollectingSink &sink)
{
    hub::Query query;
    ASSERT_TRUE(hubtest::ok(hub::parseQuery(text, query))) << text;
    ASSERT_TRUE(hubtest::ok(hub.runQuery(query, sink))) << text;
}

constexpr std::size_t kAlwaysRead = 0; /* read in order whenever an index allows it */
constexpr std::size_t kNeverRead = std::numeric_limits<std::size_t>::max();

/* NODE and PRODUCT of one system; the other columns stay empty. */
struct Stored {
    std::string node;
    std::string product;
};

struct OrderCase {
    const char *name;
    std::vector<Stored> rows; /* in storage order */
    std::string setup;        /* SQL run after the rows are stored: indexes, other types */
    const char *query;
    bool readInOrder; /* whether the index serves */
    std::string inodests = "";
};

const char *const kByNode = "CREATE INDEX ORDER_BY_NODE ON INODESTS(NODE COLLATE BINARY)";
const char *const kNodeProduct = "SELECT NODE, PRODUCT FROM Q7SRV.INODESTS";

class ReadInOrder : public testing::TestWithParam<OrderCase>
{
};

TEST_P(ReadInOrder, GivesTheRowsOfGatheringAndSorting)
{
    const OrderCase &c = GetParam();
    hubtest::ScratchDir dir;
    const std::string path = dir.file("hub.db");
    {
        /* Only the indexes of the case. */
        hxtest::HubWriter writer(path, c.inodests.empty() ? hxtest::kBareInodests : c.inodests);
        for (const Stored &row : c.rows)
            writer.add({row.node, "", row.product, "", "", "Y", "", ""});
        writer.exec(c.setup);
    }
    hub::Query query;
    ASSERT_TRUE(hubtest::ok(hub::parseQuery(c.query, query)));
    CollectingSink gathered(query.columns.size());
    runQuery(*openHub(path, kNeverRead), c.query, gathered);
    EXPECT_TRUE(gathered.rowsKnown());
    EXPECT_FALSE(gathered.rows.empty());
    /* The bound passed at the first row, after a few rows, and after a thousand large ones:
     * the rows gathered until then are handed on in their turn among those read after. */
    for (const std::size_t bound : {kAlwaysRead, std::size_t{48}, std::size_t{1} << 20}) {
        CollectingSink read(query.columns.size());
        runQuery(*openHub(path, bound), c.query, read);
        if (bound == kAlwaysRead) {
            EXPECT_EQ(read.rowsKnown(), !c.readInOrder) << "rows are counted only when gathered";
        }
        EXPECT_EQ(read.rows, gathered.rows) << bound;
    }
}

std::vector<Stored> systems(std::initializer_list<const char *> nodes)
{
    std::vector<Stored> rows;
    for (const char *node : nodes)
        rows.push_back({node, "WV"});
    return rows;
}

/* `count` systems with a PRODUCT of `width` bytes, stored in reverse key order, or in key
 * order but for the last system stored first. */
std::vector<Stored> manySystems(int count, std::size_t width, bool reverse)
{
    const std::string product(width, 'p');
    std::vector<Stored> rows;
    for (int i = 0; i < count; ++i) {
        char node[16];
        std::snprintf(node, sizeof node, "n%06d", reverse ? count - i : (i + count - 1) % count);
        rows.push_back({node, product});
    }
    return rows;
}

/* `count` systems with a PRODUCT of `width` bytes, the first two in key order stored last: every
 * other row is held until they come, then handed on in the order it was stored. */
std::vector<Stored> firstTwoStoredLast(int count, std::size_t width)
{
    const std::string product(width, 'p');
    std::vector<Stored> rows;
    for (int i = 0; i < count; ++i) {
        char node[16];
        std::snprintf(node, sizeof node, "n%06d", (i + 2) % count);
        rows.push_back({node, product});
    }
    return rows;
}

const std::string kLooseInodests = "CREATE TABLE INODESTS(NODE, AFFINITIES TEXT, PRODUCT TEXT, "
                                   "VERSION TEXT, RESERVED TEXT, Q7ONLINE TEXT, THRUNODE TEXT, "
                                   "HOSTADDR TEXT)";

INSTANTIATE_TEST_SUITE_P(
    Hub, ReadInOrder,
    testing::Values(
        OrderCase{"InOrder", systems({"a", "b", "c", "d"}), kByNode, kNodeProduct, true},
        OrderCase{"NearlyInOrder", systems({"b", "a", "d", "c", "f", "e", "g"}), kByNode,
                  kNodeProduct, true},
        OrderCase{"Reverse", systems({"g", "f", "e", "d", "c", "b", "a"}), kByNode, kNodeProduct,
                  true},
        /* Enough held, then handed on, for the held copies to be laid together again. */
        OrderCase{"ReverseLarge", manySystems(3000, 1000, true), kByNode, kNodeProduct, true},
        OrderCase{"OneRowHeldToTheEnd", manySystems(3000, 1000, false), kByNode, kNodeProduct,
                  true},
        /* The held rows' blocks given back as the rows before them are handed on. */
        OrderCase{"HeldRowsHandedOnInStorageOrder", firstTwoStoredLast(3000, 1000), kByNode,
                  kNodeProduct, true},
        OrderCase{"EqualKeysByStorage",
                  {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"a", "4"}, {"a", "5"}, {"c", "6"}},
                  kByNode,
                  kNodeProduct,
                  true},
        OrderCase{"PrefixesAndBytes", systems({"abc", "a", "", "ab", "Z", "\xc3\xa9", "a b", "~"}),
                  kByNode, kNodeProduct, true},
        OrderCase{"ConditionSkipsRows",
                  {{"e", "WV"}, {"a", "KP"}, {"d", "WV"}, {"b", "WV"}, {"c", "KP"}, {"f", "KP"}},
                  kByNode,
                  "SELECT NODE, PRODUCT FROM Q7SRV.INODESTS WHERE PRODUCT = 'WV'",
                  true},
        OrderCase{"ConditionSkipsTheLastRows",
                  {{"c", "WV"}, {"a", "WV"}, {"b", "KP"}, {"d", "KP"}},
                  kByNode,
                  "SELECT NODE, PRODUCT FROM Q7SRV.INODESTS WHERE PRODUCT = 'WV'",
                  true},
        OrderCase{"UniqueKey", systems({"b", "c", "a"}),
                  "CREATE UNIQUE INDEX K ON INODESTS(NODE COLLATE BINARY)", kNodeProduct, true},
        OrderCase{"AnotherFirstColumn",
                  {{"a", "YB"}, {"b", "KP"}, {"c", "WV"}, {"d", "KP"}},
                  "CREATE INDEX P ON INODESTS(PRODUCT)",
                  "SELECT PRODUCT, NODE FROM Q7SRV.INODESTS",
                  true},
        OrderCase{"IntegerKey", systems({"9", "10", "b", "a"}),
                  std::string(kByNode) + "; UPDATE INODESTS SET NODE = CAST(NODE AS INTEGER) "
                                         "WHERE NODE GLOB '[0-9]*'",
                  kNodeProduct, false, kLooseInodests},
        OrderCase{"BlobKey", systems({"b", "c", "a"}),
                  std::string(kByNode) +
                      "; UPDATE INODESTS SET NODE = CAST(NODE AS BLOB) WHERE NODE = 'a'",
                  kNodeProduct, false, kLooseInodests},
        OrderCase{"NullKey", systems({"b", "", "a"}),
                  std::string(kByNode) + "; UPDATE INODESTS SET NODE = NULL WHERE NODE = 'b'",
                  kNodeProduct, false},
        OrderCase{"NoIndex", systems({"b", "a"}), "", kNodeProduct, false},
        OrderCase{"NocaseIndex", systems({"b", "B", "a", "A"}),
                  "CREATE INDEX N ON INODESTS(NODE COLLATE NOCASE)", kNodeProduct, false},
        OrderCase{"DescendingIndex", systems({"b", "a"}),
                  "CREATE INDEX D ON INODESTS(NODE COLLATE BINARY DESC)", kNodeProduct, false},
        OrderCase{"PartialIndex", systems({"b", "a", "c"}),
                  "CREATE INDEX P ON INODESTS(NODE) WHERE NODE > 'a'", kNodeProduct, false},
        OrderCase{"TwoColumnIndex", systems({"b", "a"}),
                  "CREATE INDEX T ON INODESTS(NODE, PRODUCT)", kNodeProduct, false},
        OrderCase{"ExpressionIndex", systems({"b", "a"}), "CREATE INDEX E ON INODESTS(NODE || '')",
                  kNodeProduct, false}),
    [](const testing::TestParamInfo<OrderCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

/* A hub of `count` systems of about 1 KiB each, stored out of key order in pairs. */
void makeLargeHub(const std::string &path, int count)
{
    hxtest::HubWriter writer(path);
    const std::string address(1000, 'x');
    for (int i = 0; i < count; ++i) {
        char node[32];
        std::snprintf(node, sizeof node, "host%06d:%s", i / 2, i % 2 ? "KP" : "WV");
        writer.add({node, "", "WV", "", "", "Y", "", address});
    }
    writer.exec("CREATE UNIQUE INDEX INODESTS_KEY ON INODESTS(NODE COLLATE BINARY)");
}

/* Whether another connection could take the hub for itself now: not while a read holds it. */
bool hubIsFree(const std::string &path)
{
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const bool free = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return free;
}

TEST(ReadInOrder, ALargeAnswerIsHandedOnWhileTheHubIsRead)
{
    hubtest::ScratchDir dir;
    const std::string path = dir.file("hub.db");
    const int count = static_cast<int>(hub::sqlite::kGatherBytes / 1000) + 200;
    makeLargeHub(path, count);
    const std::string text = "SELECT NODE, HOSTADDR FROM Q7SRV.INODESTS";

    CollectingSink sink(2);
    std::vector<bool> freeAt;
    sink.onRow = [&](std::size_t seen) {
        if (seen == 0 || seen + 1 == static_cast<std::size_t>(count))
            freeAt.push_back(hubIsFree(path));
    };
    runQuery(*openHub(path, hub::sqlite::kGatherBytes), text, sink);
    ASSERT_EQ(sink.rows.size(), static_cast<std::size_t>(count));
    EXPECT_FALSE(sink.rowsKnown());
    EXPECT_EQ(freeAt, (std::vector<bool>{false, false})) << "the first and last rows are handed "
                                                            "on while the hub is still read";
    EXPECT_TRUE(hubIsFree(path)) << "the read ends with the query";

    /* A small answer is gathered, and the hub is let go before its rows are handed on. */
    CollectingSink small(2);
    bool freeAtFirst = false;
    small.onRow = [&](std::size_t seen) {
        if (seen == 0)
            freeAtFirst = hubIsFree(path);
    };
    runQuery(*openHub(path, hub::sqlite::kGatherBytes),
             "SELECT NODE, PRODUCT FROM Q7SRV.INODESTS WHERE NODE = 'host000007:KP'", small);
    EXPECT_EQ(small.rows, (Rows{{"host000007:KP", "WV"}}));
    EXPECT_TRUE(freeAtFirst);

    /* Through the host's services the answer reads as the rows the engine handed on. */
    hubtest::Reply reply = hubtest::request(path, text);
    ASSERT_EQ(reply.status, 0);
    EXPECT_EQ(hubtest::rowsOf(reply.response, 2), sink.rows);
    EXPECT_EQ(sink.rows[0][0], "host000000:KP");
    EXPECT_EQ(sink.rows[1][0], "host000000:WV");
}

TEST(ReadInOrder, AnImportDuringTheReadLeavesItsAnswerAsItBegan)
{
    hubtest::ScratchDir dir;
    const std::string path = dir.file("hub.db");
    hubtest::makeHub(path, "NODE,PRODUCT\nd,WV\nb,WV\nf,WV\nc,KP\na,WV\ne,YB\n");
    hubtest::execSql(path, "PRAGMA journal_mode = WAL"); /* a writer commits beside readers */
    const std::string text = "SELECT NODE, PRODUCT FROM Q7SRV.INODESTS";
    const Rows before = {{"a", "WV"}, {"b", "WV"}, {"c", "KP"},
                         {"d", "WV"}, {"e", "YB"}, {"f", "WV"}};

    std::unique_ptr<hub::Hub> hub = openHub(path, kAlwaysRead);
    CollectingSink sink(2);
    sink.onRow = [&](std::size_t seen) {
        if (seen != 1)
            return;
        const std::string csv = "NODE,PRODUCT\n0,WV\nc,GX\ncc,WV\nz,WV\n";
        std::FILE *in = fmemopen(const_cast<char *>(csv.data()), csv.size(), "r");
        ASSERT_NE(in, nullptr);
        std::size_t imported = 0;
        EXPECT_TRUE(
            hubtest::ok(hub::importManagedSystems(path, in, "import.csv", &imported, nullptr)));
        std::fclose(in);
        EXPECT_EQ(imported, 4u);
    };
    runQuery(*hub, text, sink);
    EXPECT_FALSE(sink.rowsKnown());
    EXPECT_EQ(sink.rows, before);

    CollectingSink after(2);
    runQuery(*hub, text, after);
    EXPECT_EQ(after.rows, (Rows{{"0", "WV"},
                                {"a", "WV"},
                                {"b", "WV"},
                                {"c", "GX"},
                                {"cc", "WV"},
                                {"d", "WV"},
                                {"e", "YB"},
                                {"f", "WV"},
                                {"z", "WV"}}));
}

} // namespace
