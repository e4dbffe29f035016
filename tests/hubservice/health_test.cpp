/* GET /healthz on both transports: told to every peer a listener lets in, before and without
 * the hub's authorisation; 200 "ok" while the hub passes its schema check, 503 with one word
 * when it cannot be opened or is no hub, the reason in the service's log only; every other
 * request still judged by who asks first. */
#include "tests/hubservice/hubservice_peers.h"
#include "tests/hubservice/hubservice_support.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <cstdio>
#include <fstream>

namespace
{

using hubservice::Connection;
using std::chrono::seconds;

const char kHealthRequest[] = "GET /healthz HTTP/1.1\r\nHost: hub\r\n\r\n";

class Health : public ::testing::Test
{
protected:
    void TearDown() override { SSL_CTX_free(stranger_); }

    void start(const std::vector<std::string> &users)
    {
        hubservice::makeGeneratedHub(hub_, 3, users);
        daemon_ = std::make_unique<hxtest::HubDaemon>(
            hxtest::HubDaemon::Options(hub_, true, &certificates_));
        stranger_ = hubservice::clientContext(certificates_, certificates_.makeClient("stranger"));
    }

    /* `bytes` sent on a new connection of `transport` (over TLS as "stranger", whom no hub
     * here authorises): what came back until the server closed it. */
    std::string exchange(const std::string &transport, const std::string &bytes)
    {
        const std::unique_ptr<Connection> c =
            transport == "unix"
                ? Connection::toUnix(daemon_->socketPath())
                : Connection::toTls(hubservice::portOf(daemon_->tlsLocation()), stranger_);
        EXPECT_TRUE(c->ok()) << transport << ": " << c->why();
        const std::string answer = c->exchange(bytes, seconds(10));
        EXPECT_TRUE(c->ended()) << transport << ": the connection stayed open: " << answer;
        return answer;
    }

    /* Whether the log holds `what` within a bounded wait: a request's line follows its
     * answer. */
    bool logged(const std::string &what) const
    {
        const auto until = std::chrono::steady_clock::now() + seconds(10);
        while (daemon_->log().find(what) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    hxtest::ScratchDir dir_;
    const std::string hub_ = dir_.file("hub.db");
    hxtest::Certificates certificates_;
    std::unique_ptr<hxtest::HubDaemon> daemon_;
    SSL_CTX *stranger_ = nullptr;
};

TEST_F(Health, IsOkToAPeerThatIsNotAuthorisedAndEveryOtherRequestIsStillRefused)
{
    /* Neither the test's user (Unix socket) nor "stranger" (TLS) is authorised. */
    start({"someone-else"});
    for (const std::string transport : {"unix", "tls"}) {
        const std::string answer = exchange(transport, kHealthRequest);
        EXPECT_EQ(answer.compare(0, 15, "HTTP/1.1 200 OK"), 0) << transport << ": " << answer;
        EXPECT_EQ(hubservice::bodyOf(answer), "ok\n") << transport << ": " << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("someone-else"), std::string::npos) << answer;
        /* The health path with another method, and another path with GET, are judged by who
         * asks first, as before. */
        for (const std::string &request :
             {std::string("POST /healthz HTTP/1.1\r\nHost: hub\r\nContent-Length: 0\r\n\r\n"),
              std::string("GET /v1/query HTTP/1.1\r\nHost: hub\r\n\r\n"),
              std::string("GET /healthz/ HTTP/1.1\r\nHost: hub\r\n\r\n"),
              hubservice::postRequest("/v1/authorize", "")}) {
            const std::string refused = exchange(transport, request);
            EXPECT_EQ(refused.compare(0, 22, "HTTP/1.1 403 Forbidden"), 0)
                << transport << ": " << request << refused;
        }
    }
    EXPECT_TRUE(logged(" GET /healthz 200 0 ")) << daemon_->log();
    EXPECT_EQ(daemon_->stop(), 0);
}

TEST_F(Health, AHubThatCannotBeOpenedIsUnreachableAndOnlyTheLogSaysWhy)
{
    start({hxtest::currentUser()});
    EXPECT_EQ(hubservice::bodyOf(exchange("unix", kHealthRequest)), "ok\n");
    const std::string moved = dir_.file("moved.db");
    ASSERT_EQ(std::rename(hub_.c_str(), moved.c_str()), 0);
    for (const std::string transport : {"unix", "tls"}) {
        const std::string answer = exchange(transport, kHealthRequest);
        EXPECT_EQ(answer.compare(0, 32, "HTTP/1.1 503 Service Unavailable"), 0)
            << transport << ": " << answer;
        EXPECT_EQ(hubservice::bodyOf(answer), "unreachable\n") << transport << ": " << answer;
        EXPECT_EQ(answer.find(dir_.path()), std::string::npos) << answer;
    }
    EXPECT_TRUE(logged(" GET /healthz 503 2085388366 ")) << daemon_->log();
    EXPECT_TRUE(logged("the hub " + hub_ + " cannot be opened: no such file")) << daemon_->log();
    /* Healthy again once the hub is back. */
    ASSERT_EQ(std::rename(moved.c_str(), hub_.c_str()), 0);
    EXPECT_EQ(hubservice::bodyOf(exchange("tls", kHealthRequest)), "ok\n");
    EXPECT_EQ(daemon_->stop(), 0);
}

TEST_F(Health, AFileThatIsNoHubFailsTheSchemaCheck)
{
    start({hxtest::currentUser()});
    ASSERT_EQ(std::rename(hub_.c_str(), dir_.file("moved.db").c_str()), 0);
    /* An empty file is an empty database to SQLite: it opens, but holds no table. */
    std::ofstream(hub_).close();
    for (const std::string transport : {"unix", "tls"}) {
        const std::string answer = exchange(transport, kHealthRequest);
        EXPECT_EQ(answer.compare(0, 32, "HTTP/1.1 503 Service Unavailable"), 0)
            << transport << ": " << answer;
        EXPECT_EQ(hubservice::bodyOf(answer), "schema\n") << transport << ": " << answer;
    }
    EXPECT_TRUE(logged(" fails its schema check: not a hub file")) << daemon_->log();
    EXPECT_EQ(daemon_->stop(), 0);
}

} // namespace
