/* A PostgreSQL hub on a primary and a hot standby that streams its changes: the standby lists
 * what the primary holds once it has replayed it; hxhub writes on the primary wherever a
 * multi-host location names it; listings go on from the standby when the primary crashes; a
 * promoted standby takes the imports of the same location, and the old primary rejoins as its
 * standby. Each test has servers of its own,
 * since each stops or promotes one. */
#include "platform/hostsvc/hxsession.h"
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/core/hubuser.h"
#include "tests/hub/support/hubtestsupport.h"
#include "tests/support/files.h"
#include "tests/support/pgdatabase.h"
#include "tests/support/process.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

using hxtest::kPgMoreSystemsCsv;
using hxtest::kPgSystemsCsv;
using hxtest::Result;

const char kDatabase[] = "hub";

Result list(const std::string &location)
{
    return hxtest::hxcli({"--hub", location, "--output", "csv", "listsystems"});
}

/* A primary holding a hub of kPgSystemsCsv with the test's user authorised, and a standby of it. */
class Replicas : public testing::Test
{
protected:
    void SetUp() override
    {
        HXTEST_NEEDS_POSTGRES();
        primary_ = std::make_unique<hxtest::PgCluster>();
        ASSERT_FALSE(primary_->dir().empty());
        hxtest::pgRun(primary_->dir(), "postgres", std::string("CREATE DATABASE ") + kDatabase);
        const std::string location = at(*primary_);
        hubtest::makeHub(location, kPgSystemsCsv);
        std::string me;
        ASSERT_TRUE(hubtest::ok(hub::effectiveUserName(me)));
        ASSERT_TRUE(hubtest::ok(hub::authorizeUsers(location, {me})));
        standby_ = std::make_unique<hxtest::PgCluster>(hxtest::PgCluster::StandbyOf{*primary_});
        ASSERT_FALSE(standby_->dir().empty());
        csv_ = dir_.file("more.csv");
        hxtest::writeFile(csv_, kPgMoreSystemsCsv);
    }
    void TearDown() override
    {
        hx::session().end();
        standby_.reset();
        primary_.reset();
    }

    static std::string at(const hxtest::PgCluster &cluster)
    {
        return hxtest::pgLocation(cluster.dir(), kDatabase);
    }
    /* Both servers, `first` named first. */
    static std::string both(const hxtest::PgCluster &first, const hxtest::PgCluster &second)
    {
        return std::string("postgresql:///") + kDatabase + "?host=" + first.dir() + "," +
               second.dir() + "&user=" + hxtest::kPgSuperuser;
    }

    hxtest::ScratchDir dir_;
    std::string csv_;
    std::unique_ptr<hxtest::PgCluster> primary_;
    std::unique_ptr<hxtest::PgCluster> standby_;
};

TEST_F(Replicas, EveryStandbyListsAsThePrimaryOnceItHasReplayedAnImport)
{
    const hxtest::PgCluster second(hxtest::PgCluster::StandbyOf{*primary_});
    ASSERT_FALSE(second.dir().empty());
    const Result imported = hxtest::run(HXHUB_PATH, {"import", at(*primary_), csv_}, {});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const Result fromPrimary = list(at(*primary_));
    EXPECT_EQ(fromPrimary.exitCode, 0) << fromPrimary.err;
    EXPECT_NE(fromPrimary.out.find("hostC:YB"), std::string::npos) << fromPrimary.out;
    for (const hxtest::PgCluster *standby :
         std::initializer_list<const hxtest::PgCluster *>{standby_.get(), &second}) {
        ASSERT_TRUE(standby->caughtUpWith(*primary_));
        const Result fromStandby = list(at(*standby));
        EXPECT_EQ(fromStandby.exitCode, 0) << fromStandby.err;
        EXPECT_EQ(fromStandby.out, fromPrimary.out);
    }
}

TEST_F(Replicas, ALocationThatNamesTheStandbyFirstStillImportsOnThePrimary)
{
    const Result imported =
        hxtest::run(HXHUB_PATH, {"import", both(*standby_, *primary_), csv_}, {});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    ASSERT_TRUE(standby_->caughtUpWith(*primary_));
    const Result listed = list(at(*standby_));
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("hostC:YB"), std::string::npos) << listed.out;
}

TEST_F(Replicas, ListingsGoOnFromTheStandbyWhenThePrimaryCrashesAndAPromotedOneTakesImports)
{
    /* Enough systems that a listing is still being answered when the primary goes. */
    std::string many = "NODE,PRODUCT,VERSION,HOSTADDR\n";
    for (int i = 0; i < 40000; ++i)
        many += "bulk" + std::to_string(100000 + i) + ":WV,WV,06.30," + std::string(60, 'a') + "\n";
    const std::string manyCsv = dir_.file("many.csv");
    hxtest::writeFile(manyCsv, many);
    const Result bulk = hxtest::run(HXHUB_PATH, {"import", at(*primary_), manyCsv}, {});
    ASSERT_EQ(bulk.exitCode, 0) << bulk.err;
    const std::string location = both(*primary_, *standby_);
    const Result before = list(location);
    ASSERT_EQ(before.exitCode, 0) << before.err;
    ASSERT_TRUE(standby_->caughtUpWith(*primary_));

    /* Listings run all along while the primary stops at once: each is the whole hub, or a
     * failure that printed nothing; and once it is gone, they come from the standby. */
    std::atomic<bool> crashed{false};
    std::vector<std::vector<Result>> seen(3);
    std::vector<std::thread> listers;
    for (std::vector<Result> &results : seen)
        listers.emplace_back([&] {
            for (int afterCrash = 0; afterCrash < 2 && results.size() < 200;) {
                if (crashed)
                    ++afterCrash;
                results.push_back(list(location));
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); /* some listings under way */
    primary_->crashServer();
    crashed = true;
    for (std::thread &lister : listers)
        lister.join();
    for (const std::vector<Result> &results : seen) {
        for (const Result &r : results) {
            if (r.exitCode == 0)
                EXPECT_EQ(r.out, before.out);
            else
                EXPECT_EQ(r.out, "") << r.err;
        }
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.back().exitCode, 0) << results.back().err;
    }

    /* Until the standby is promoted the location has no server that takes writes. */
    const Result refused = hxtest::run(HXHUB_PATH, {"import", location, csv_}, {});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(refused.out, "");

    standby_->promote();
    Result imported;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do { /* the promotion takes a moment to end recovery */
        imported = hxtest::run(HXHUB_PATH, {"import", location, csv_}, {});
        if (imported.exitCode == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    const Result listed = list(location);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("hostC:YB"), std::string::npos) << listed.out;

    /* The old primary rejoins as a standby of the new one, from a new base backup; the same
     * location lists from it, named first, and still imports on the new primary. */
    primary_->rejoinAsStandbyOf(*standby_);
    ASSERT_TRUE(primary_->caughtUpWith(*standby_));
    EXPECT_EQ(list(at(*primary_)).out, listed.out);
    const Result again = hxtest::run(HXHUB_PATH, {"import", location, csv_}, {});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(hxtest::pgRun(primary_->dir(), "postgres", "SELECT pg_is_in_recovery()"), "t");
}

} // namespace
