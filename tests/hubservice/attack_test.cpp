/* Peers that try to lock everyone else out of the service with its default limits: many
 * silent TCP connections, a peer that holds connections that are refused, and slow senders
 * (over TCP from 127.0.0.2, and on the Unix socket as another user when the test runs as
 * root). Throughout each attack, authorised clients list on both transports, and the
 * server's threads and memory stay within its bounds.
 *
 * Hundreds of connections at once: in the plain build only (labelled "large"). */
#include "tests/hubservice/hubservice_peers.h"
#include "tests/hubservice/hubservice_support.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using hubservice::Swarm;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kMaxConnections = 128; /* hxhubd's default */
constexpr int kRounds = 10;          /* listings on each transport during an attack */
constexpr long kMemoryBoundKiB = 20 * 1024;
constexpr uid_t kNobody = 65534;
constexpr seconds kAttackBound{120}; /* no swarm outlives this */

class Attack : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef HX_SANITIZED_BUILD
        GTEST_SKIP() << "hundreds of connections: run in the plain build";
#endif
        hubservice::makeGeneratedHub(dir_.file("hub.db"), 50);
        daemon_ = std::make_unique<hxtest::HubDaemon>(
            hxtest::HubDaemon::Options(dir_.file("hub.db"), true, &certificates_));
        port_ = hubservice::portOf(daemon_->tlsLocation());
        /* Another local user must reach the socket in the daemon's directory. */
        const std::string socketDir =
            daemon_->socketPath().substr(0, daemon_->socketPath().rfind('/'));
        ASSERT_EQ(chmod(socketDir.c_str(), 0711), 0);
        stranger_ = hubservice::clientContext(certificates_, certificates_.makeClient("stranger"));
        const int atRest = daemon_->openDescriptors();
        for (const std::string &location : locations())
            ASSERT_EQ(hubservice::listOn(location, certificates_.environment()).exitCode, 0);
        restKiB_ = daemon_->restingResidentKiB(atRest);
        ASSERT_GT(restKiB_, 0);
    }
    void TearDown() override
    {
        SSL_CTX_free(stranger_);
    }

    std::vector<std::string> locations() const
    {
        return {daemon_->unixLocation(), daemon_->tlsLocation()};
    }

    /* Swarm targets: TCP from 127.0.0.2 (under TLS with `tls`), or the Unix socket as
     * nobody; null when the test cannot act as another user. */
    Swarm::Target overTcp(SSL_CTX *tls = nullptr) const
    {
        Swarm::Target target;
        target.port = port_;
        target.tls = tls;
        return target;
    }
    std::unique_ptr<Swarm> asNobody(Swarm::Kind kind, std::size_t count, const std::string &payload,
                                    milliseconds interval)
    {
        if (geteuid() != 0) {
            std::cout << "[ note     ] not root: no Unix peer of another user\n";
            return nullptr;
        }
        Swarm::Target target;
        target.unixPath = daemon_->socketPath();
        target.asUser = kNobody;
        return std::make_unique<Swarm>(target, kind, count, payload, interval, kAttackBound);
    }

    /* Authorised clients list on both transports while the attack goes on: every listing
     * succeeds, the threads stay within the limit and the memory near its rest. */
    void expectServedThroughout()
    {
        hubservice::Sampler sampler(*daemon_);
        std::vector<std::string> failures;
        for (int round = 0; round < kRounds; ++round)
            for (const std::string &location : locations()) {
                const hxtest::Result r = hubservice::listOn(location, certificates_.environment());
                if (r.exitCode != 0)
                    failures.push_back(location + ": exit " + std::to_string(r.exitCode) + ", " +
                                       r.err);
            }
        EXPECT_TRUE(failures.empty())
            << failures.size() << " of " << 2 * kRounds << " failed, the first: " << failures[0];
        EXPECT_LE(sampler.peakThreads(), kMaxConnections + 4);
        EXPECT_LE(sampler.peakResidentKiB() - restKiB_, kMemoryBoundKiB)
            << "at rest " << restKiB_ << " KiB, at most " << sampler.peakResidentKiB();
        RecordProperty("peakThreads", std::to_string(sampler.peakThreads()));
        RecordProperty("restKiB", std::to_string(restKiB_));
        RecordProperty("peakKiB", std::to_string(sampler.peakResidentKiB()));
    }

    hxtest::ScratchDir dir_;
    hxtest::Certificates certificates_;
    std::unique_ptr<hxtest::HubDaemon> daemon_;
    int port_ = 0;
    SSL_CTX *stranger_ = nullptr;
    long restKiB_ = 0;
};

TEST_F(Attack, SilentTcpPeersLockNoOneOut)
{
    Swarm silent(overTcp(), Swarm::Kind::kSilent, 130, "", milliseconds(100), kAttackBound);
    ASSERT_TRUE(silent.waitForConnects(130, seconds(30))) << silent.why();
    expectServedThroughout();
    EXPECT_NE(daemon_->log().find("TLS handshakes under way already"), std::string::npos);
}

TEST_F(Attack, APeerThatIsRefusedHoldsNoPlace)
{
    /* It asks again as soon as it is answered, on every connection it can keep: a stranger's
     * certificate from 127.0.0.2, then a local user the hub does not know. */
    const std::string ask = hubservice::postRequest("/v1/authorize", "");
    {
        Swarm stranger(overTcp(stranger_), Swarm::Kind::kRepeat, 130, ask, milliseconds(100),
                       kAttackBound);
        ASSERT_TRUE(stranger.waitForConnects(130, seconds(30))) << stranger.why();
        expectServedThroughout();
    }
    EXPECT_NE(daemon_->log().find(" stranger POST /v1/authorize 403 8 "), std::string::npos);
    const std::unique_ptr<Swarm> nobody =
        asNobody(Swarm::Kind::kRepeat, 130, ask, milliseconds(100));
    if (nobody) {
        ASSERT_TRUE(nobody->waitForConnects(130, seconds(30))) << nobody->why();
        expectServedThroughout();
        EXPECT_NE(daemon_->log().find(" nobody POST /v1/authorize 403 8 "), std::string::npos);
    }
}

TEST_F(Attack, SlowSendersLockNoOneOut)
{
    /* A TLS record announced long, sent a byte at a time; a request head that never ends. */
    const std::string hello =
        std::string("\x16\x03\x01\x3f\xff\x01\x00\x3f\xfb\x03\x03", 11) + std::string(4096, '\x01');
    const std::string head =
        "POST /v1/query HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + std::string(4096, 'a');
    Swarm tcp(overTcp(), Swarm::Kind::kTrickle, 200, hello, milliseconds(100), kAttackBound);
    const std::unique_ptr<Swarm> nobody =
        asNobody(Swarm::Kind::kTrickle, 200, head, milliseconds(100));
    ASSERT_TRUE(tcp.waitForConnects(200, seconds(30))) << tcp.why();
    if (nobody) {
        ASSERT_TRUE(nobody->waitForConnects(200, seconds(30))) << nobody->why();
    }
    expectServedThroughout();
}

} // namespace
