/* A large answer of a PostgreSQL hub goes on in the hub's order while the server still sends
 * it, and a sink that stops it leaves the hub ready for the next query. */
#include "platform/hub/core/hubstatus.h"
#include "platform/hub/postgres/pghub.h"
#include "platform/hub/query/hubquery.h"
#include "tests/hub/support/hubtestsupport.h"
#include "tests/support/pgdatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{

using Rows = std::vector<std::vector<std::string>>;

/* A hub of `count` systems of about 1 KiB each, stored out of key order in pairs. */
void makeLargeHub(const std::string &location, int count)
{
    std::string csv = "NODE,PRODUCT,HOSTADDR\n";
    const std::string address(1000, 'x');
    for (int i = 0; i < count; ++i) {
        char node[32];
        std::snprintf(node, sizeof node, "host%06d:%s", i / 2, i % 2 ? "KP" : "WV");
        csv.append(node).append(",WV,").append(address).append("\n");
    }
    hubtest::makeHub(location, csv);
}

std::unique_ptr<hub::Hub> openHub(const std::string &location)
{
    std::unique_ptr<hub::Hub> opened;
    EXPECT_TRUE(hubtest::ok(hub::postgres::ReadHub::open(location, opened)));
    return opened;
}

hub::Query parsed(const std::string &text)
{
    hub::Query query;
    EXPECT_TRUE(hubtest::ok(hub::parseQuery(text, query))) << text;
    return query;
}

/* What the server says the hub's reading connection does: "active" while a statement runs. */
std::string readerState(const hxtest::PgDatabase &db)
{
    return db.run("SELECT coalesce(string_agg(state, ','), 'none') FROM pg_stat_activity WHERE "
                  "datname = '" +
                  db.name() + "' AND application_name = 'hxhub'");
}

class PostgresOrder : public testing::Test
{
protected:
    void SetUp() override { HXTEST_NEEDS_POSTGRES(); }
};

TEST_F(PostgresOrder, ALargeAnswerGoesOnWhileTheServerSendsIt)
{
    hxtest::PgDatabase db;
    /* Twice what is held: the rest of the answer is far more than the socket holds, so the
     * server is still sending when the first row goes on. */
    const int count = static_cast<int>(2 * hub::postgres::kHoldBytes / 1000);
    makeLargeHub(db.location(), count);
    std::unique_ptr<hub::Hub> hub = openHub(db.location());
    const std::string text = "SELECT NODE, HOSTADDR FROM Q7SRV.INODESTS";

    hubtest::CollectingSink sink(2);
    std::string stateAtFirstRow;
    sink.onRow = [&](std::size_t seen) {
        if (seen == 0)
            stateAtFirstRow = readerState(db);
    };
    ASSERT_TRUE(hubtest::ok(hub->runQuery(parsed(text), sink)));
    EXPECT_EQ(stateAtFirstRow, "active");
    EXPECT_EQ(readerState(db), "idle");
    EXPECT_FALSE(sink.rowsKnown());
    ASSERT_EQ(sink.rows.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 1; i < sink.rows.size(); ++i)
        ASSERT_LT(sink.rows[i - 1][0], sink.rows[i][0]) << i;
    EXPECT_EQ(sink.rows[0][0], "host000000:KP");

    /* A small answer is held whole, and begins with its count. */
    hubtest::CollectingSink small(2);
    ASSERT_TRUE(hubtest::ok(hub->runQuery(
        parsed("SELECT NODE, PRODUCT FROM Q7SRV.INODESTS WHERE NODE = 'host000007:KP'"), small)));
    EXPECT_TRUE(small.rowsKnown());
    EXPECT_EQ(small.rows, (Rows{{"host000007:KP", "WV"}}));

    /* Through the host's services the answer reads as the rows the engine handed on. */
    hubtest::Reply reply = hubtest::request(db.location(), text);
    ASSERT_EQ(reply.status, 0);
    EXPECT_EQ(hubtest::rowsOf(reply.response, 2), sink.rows);
}

/* Stops the answer at its `stopAt`th row. */
class StoppingSink : public hubtest::CollectingSink
{
public:
    StoppingSink(std::size_t columns, std::size_t stopAt) : CollectingSink(columns), stopAt_(stopAt)
    {
    }
    hx::Status row(const std::string_view *values) override
    {
        if (rows.size() == stopAt_)
            return hx::Status(hub::kHubFailure, "the reader went away");
        return CollectingSink::row(values);
    }

private:
    std::size_t stopAt_;
};

TEST_F(PostgresOrder, ASinkThatStopsTheAnswerLeavesTheHubReady)
{
    hxtest::PgDatabase db;
    const int count = static_cast<int>(2 * hub::postgres::kHoldBytes / 1000);
    makeLargeHub(db.location(), count);
    std::unique_ptr<hub::Hub> hub = openHub(db.location());
    for (std::size_t stopAt : {std::size_t{0}, std::size_t{10}}) {
        StoppingSink stopping(2, stopAt);
        const hx::Status stopped =
            hub->runQuery(parsed("SELECT NODE, HOSTADDR FROM Q7SRV.INODESTS"), stopping);
        EXPECT_EQ(stopped.message(), "the reader went away");
        EXPECT_EQ(stopping.rows.size(), stopAt);

        hubtest::CollectingSink next(1);
        ASSERT_TRUE(hubtest::ok(hub->runQuery(
            parsed("SELECT NODE FROM Q7SRV.INODESTS WHERE NODE LIKE 'host000001*'"), next)));
        EXPECT_EQ(next.rows, (Rows{{"host000001:KP"}, {"host000001:WV"}}));
    }
}

} // namespace

/* A hub made by other tools may hold one key twice, without the unique index the hub keeps on
 * it: rows of one key then come in the order they were added (HXORDER), wherever the server
 * stores them; with the index, the key alone orders them. */
TEST_F(PostgresOrder, RowsOfOneKeyComeInTheOrderTheyWereAddedWithoutTheUniqueIndex)
{
    hxtest::PgDatabase db;
    hubtest::makeHub(db.location(), "NODE,PRODUCT\nz,0\n");
    db.run("DROP INDEX \"INODESTS_NODE\"");
    db.run("INSERT INTO \"INODESTS\" (\"NODE\", \"PRODUCT\") VALUES ('\\x62', '\\x31'), "
           "('\\x61', '\\x32'), ('\\x62', '\\x33'), ('\\x61', '\\x34')");
    /* The first b's row is stored anew, after the others; it keeps its place in the order. */
    db.run("UPDATE \"INODESTS\" SET \"PRODUCT\" = '\\x3178' WHERE \"PRODUCT\" = '\\x31'");
    const Rows expected = {{"a", "2"}, {"a", "4"}, {"b", "1x"}, {"b", "3"}, {"z", "0"}};
    const char text[] = "SELECT NODE, PRODUCT FROM Q7SRV.INODESTS";
    {
        std::unique_ptr<hub::Hub> hub = openHub(db.location());
        hubtest::CollectingSink sink(2);
        ASSERT_TRUE(hubtest::ok(hub->runQuery(parsed(text), sink)));
        EXPECT_EQ(sink.rows, expected);
    }
    db.run("DELETE FROM \"INODESTS\" WHERE \"PRODUCT\" IN ('\\x33', '\\x34')");
    db.run("CREATE UNIQUE INDEX \"INODESTS_NODE\" ON \"INODESTS\" (\"NODE\")");
    std::unique_ptr<hub::Hub> hub = openHub(db.location());
    hubtest::CollectingSink sink(2);
    ASSERT_TRUE(hubtest::ok(hub->runQuery(parsed(text), sink)));
    EXPECT_EQ(sink.rows, (Rows{{"a", "2"}, {"b", "1x"}, {"z", "0"}}));
}
