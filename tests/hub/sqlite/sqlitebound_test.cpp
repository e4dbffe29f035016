/* A query's time bound (HX_QUERY_TIMEOUT, 0.5 s for this program) while its rows are handed on
 * as they are read: the time its sink says it waited for its reader does not count, the time
 * the sink takes otherwise does. */
#include "platform/hub/core/hublimits.h"
#include "platform/hub/query/hubquery.h"
#include "platform/hub/sqlite/sqlitehub.h"
#include "tests/hub/support/hubtestsupport.h"
#include "tests/support/hubfiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{

constexpr int kSystems = 2000;
constexpr auto kPause = std::chrono::milliseconds(5);
constexpr int kPauseEvery = 10; /* 200 pauses: a second, twice the bound */

/* A reader that takes its time: it sleeps for kPause every kPauseEvery rows, and says so as
 * waiting when `reportsWaits`. */
class SlowSink : public hub::RowSink
{
public:
    explicit SlowSink(bool reportsWaits) : reportsWaits_(reportsWaits) {}
    hx::Status begin(const hub::RowsHint &) override { return hx::Status(); }
    hx::Status row(const std::string_view *) override
    {
        if (++rows_ % kPauseEvery == 0) {
            std::this_thread::sleep_for(kPause);
            slept_ += kPause;
        }
        return hx::Status();
    }
    std::chrono::steady_clock::duration waited() const override
    {
        return reportsWaits_ ? slept_ : std::chrono::steady_clock::duration{};
    }
    int rows() const { return rows_; }
    std::chrono::steady_clock::duration slept() const { return slept_; }

private:
    bool reportsWaits_;
    int rows_ = 0;
    std::chrono::steady_clock::duration slept_{};
};

TEST(QueryBound, LeavesOutTheTimeTheSinkWaitsForItsReader)
{
    ASSERT_EQ(hub::queryLimits().timeout, std::chrono::milliseconds(500))
        << "run with HX_QUERY_TIMEOUT=0.5";
    hubtest::ScratchDir dir;
    const std::string path = dir.file("hub.db");
    {
        /* Stored in reverse key order, so that the rows are merged through the index. */
        hxtest::HubWriter writer(path);
        for (int i = kSystems; i > 0; --i)
            writer.add({"node" + std::to_string(100000 + i), "", "WV", "", "", "Y", "", ""});
        writer.exec("CREATE INDEX ORDER_BY_NODE ON INODESTS(NODE COLLATE BINARY)");
    }
    hub::Query query;
    ASSERT_TRUE(hubtest::ok(hub::parseQuery("SELECT NODE FROM Q7SRV.INODESTS", query)));
    for (const bool reportsWaits : {true, false}) {
        SCOPED_TRACE(reportsWaits ? "waits reported" : "waits not reported");
        std::unique_ptr<hub::Hub> hub;
        hub::sqlite::ReadOptions readInOrder;
        readInOrder.gatherBytes = 0;
        ASSERT_TRUE(hubtest::ok(hub::sqlite::ReadHub::open(path, hub, readInOrder)));
        SlowSink sink(reportsWaits);
        const hx::Status status = hub->runQuery(query, sink);
        if (reportsWaits) {
            EXPECT_TRUE(hubtest::ok(status));
            EXPECT_EQ(sink.rows(), kSystems);
            EXPECT_GT(sink.slept(), hub::queryLimits().timeout);
        } else {
            EXPECT_EQ(status.code(), hub::kQueryTimeout) << status.message();
        }
    }
}

} // namespace
