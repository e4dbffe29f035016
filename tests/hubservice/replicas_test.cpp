/* hxhubd over a replicated PostgreSQL hub: GET /healthz tells "lagging" while a standby's
 * replay is further behind than --max-replay-lag allows and "ok" again once it has caught up;
 * GET /metrics tells whether the server is a standby and its replay lag, in an exposition that
 * promtool accepts; two hxhubd over one multi-host location serve one fleet that goes on when
 * one of them is gone. The servers are this program's own: a test pauses a standby's replay. */
#include "tests/hubservice/hubservice_support.h"
#include "tests/support/files.h"
#include "tests/support/hubdaemon.h"
#include "tests/support/pgdatabase.h"
#include "tests/support/process.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace
{

using hxtest::kPgMoreSystemsCsv;
using hxtest::kPgSystemsCsv;
using hxtest::Result;

const char kDatabase[] = "hub";

std::string get(const hxtest::HubDaemon &daemon, const char *path)
{
    return hubservice::rawExchange(daemon.socketPath(),
                                   std::string("GET ") + path + " HTTP/1.1\r\nHost: hub\r\n\r\n");
}

/* The value of the sample `name` (no labels) in an exposition, "" when it has none. */
std::string sample(const std::string &exposition, const std::string &name)
{
    const std::string start = "\n" + name + " ";
    const std::size_t at = exposition.find(start);
    if (at == std::string::npos)
        return "";
    const std::size_t from = at + start.size();
    return exposition.substr(from, exposition.find('\n', from) - from);
}

class ServedReplicas : public testing::Test
{
protected:
    void SetUp() override
    {
        HXTEST_NEEDS_POSTGRES();
        primary_ = std::make_unique<hxtest::PgCluster>();
        ASSERT_FALSE(primary_->dir().empty());
        hxtest::pgRun(primary_->dir(), "postgres", std::string("CREATE DATABASE ") + kDatabase);
        csv_ = dir_.file("systems.csv");
        more_ = dir_.file("more.csv");
        hxtest::writeFile(csv_, kPgSystemsCsv);
        hxtest::writeFile(more_, kPgMoreSystemsCsv);
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"create", at(*primary_)},
              std::vector<std::string>{"import", at(*primary_), csv_},
              std::vector<std::string>{"authorize", at(*primary_), "--me"}}) {
            const Result done = hxtest::run(HXHUB_PATH, args, {});
            ASSERT_EQ(done.exitCode, 0) << done.err;
        }
        standby_ = std::make_unique<hxtest::PgCluster>(hxtest::PgCluster::StandbyOf{*primary_});
        ASSERT_FALSE(standby_->dir().empty());
        ASSERT_TRUE(standby_->caughtUpWith(*primary_));
    }

    static std::string at(const hxtest::PgCluster &cluster)
    {
        return hxtest::pgLocation(cluster.dir(), kDatabase);
    }
    static hxtest::HubDaemon::Options served(const std::string &location,
                                             std::vector<std::string> extra = {})
    {
        return hxtest::HubDaemon::Options(location, true, nullptr, nullptr, std::move(extra));
    }

    hxtest::ScratchDir dir_;
    std::string csv_, more_;
    std::unique_ptr<hxtest::PgCluster> primary_;
    std::unique_ptr<hxtest::PgCluster> standby_;
};

TEST_F(ServedReplicas, HealthSaysLaggingWhileTheStandbysReplayIsBehindAndOkOnceItCaughtUp)
{
    hxtest::HubDaemon daemon(served(at(*standby_), {"--max-replay-lag", "0.001"}));
    EXPECT_EQ(hubservice::bodyOf(get(daemon, "/healthz")), "ok\n");

    hxtest::pgRun(standby_->dir(), "postgres", "SELECT pg_wal_replay_pause()");
    const Result imported = hxtest::run(HXHUB_PATH, {"import", at(*primary_), more_}, {});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    /* The standby has the import's changes once it has received them; replay stays paused. */
    const std::string written = primary_->flushedWal();
    bool received = false;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !received && std::chrono::steady_clock::now() < end;) {
        received =
            hxtest::pgRun(standby_->dir(), "postgres",
                          "SELECT pg_last_wal_receive_lsn() >= '" + written + "'::pg_lsn") == "t";
        if (!received)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(received);

    const std::string lagging = get(daemon, "/healthz");
    EXPECT_EQ(lagging.compare(0, 12, "HTTP/1.1 503"), 0) << lagging;
    EXPECT_EQ(hubservice::bodyOf(lagging), "lagging\n");
    EXPECT_NE(daemon.log().find("replays"), std::string::npos) << daemon.log();
    const std::string metrics = hubservice::bodyOf(get(daemon, "/metrics"));
    EXPECT_EQ(sample(metrics, "hxhubd_hub_standby"), "1") << metrics;
    EXPECT_GT(std::stod("0" + sample(metrics, "hxhubd_hub_replay_lag_seconds")), 0) << metrics;

    hxtest::pgRun(standby_->dir(), "postgres", "SELECT pg_wal_replay_resume()");
    ASSERT_TRUE(standby_->caughtUpWith(*primary_));
    EXPECT_EQ(hubservice::bodyOf(get(daemon, "/healthz")), "ok\n");
    EXPECT_EQ(sample(hubservice::bodyOf(get(daemon, "/metrics")), "hxhubd_hub_replay_lag_seconds"),
              "0");
}

TEST_F(ServedReplicas, MetricsTellPrimaryAndStandbyApartInAnExpositionPromtoolAccepts)
{
    hxtest::HubDaemon onPrimary(served(at(*primary_)));
    hxtest::HubDaemon onStandby(served(at(*standby_)));
    ASSERT_EQ(hubservice::listOn(onPrimary.unixLocation()).exitCode, 0);
    struct Case {
        const hxtest::HubDaemon &daemon;
        const char *standby;
    };
    for (const Case &c : {Case{onPrimary, "0"}, Case{onStandby, "1"}}) {
        const std::string metrics = hubservice::bodyOf(get(c.daemon, "/metrics"));
        EXPECT_EQ(sample(metrics, "hxhubd_hub_standby"), c.standby) << metrics;
        EXPECT_EQ(sample(metrics, "hxhubd_hub_replay_lag_seconds"), "0") << metrics;
        const std::string file = dir_.file(std::string("metrics-") + c.standby + ".txt");
        hxtest::writeFile(file, metrics);
        const Result checked =
            hxtest::run("/bin/sh", {"-c", "promtool check metrics < " + file}, {});
        EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err << metrics;
    }
}

TEST_F(ServedReplicas, TwoServersOverOneLocationServeOneFleetThatOutlivesEitherOne)
{
    const std::string location = std::string("postgresql:///") + kDatabase +
                                 "?host=" + primary_->dir() + "," + standby_->dir() +
                                 "&user=" + hxtest::kPgSuperuser;
    hxtest::HubDaemon first(served(location));
    hxtest::HubDaemon second(served(location));
    const std::string fleet = first.unixLocation() + "," + second.unixLocation();
    const Result before = hubservice::listOn(fleet);
    ASSERT_EQ(before.exitCode, 0) << before.err;
    EXPECT_NE(before.out.find("hostB:KP"), std::string::npos) << before.out;

    first.kill();
    const Result withoutFirst = hubservice::listOn(fleet);
    EXPECT_EQ(withoutFirst.exitCode, 0) << withoutFirst.err;
    EXPECT_EQ(withoutFirst.out, before.out);

    /* The primary gone too, the second server lists from the standby. */
    primary_->crashServer();
    const Result fromStandby = hubservice::listOn(fleet);
    EXPECT_EQ(fromStandby.exitCode, 0) << fromStandby.err;
    EXPECT_EQ(fromStandby.out, before.out);
}

} // namespace
