/* The service's HTTP on both transports, as a peer below hxcli writes and reads it: requests
 * that come together are all answered in turn; a refusal reaches the peer before the
 * connection closes, also with a body still coming; a refused peer is let go at once; a slow
 * first request is cut off by its whole deadline; what a peer is told of a hub that cannot
 * be opened; the longest query the host can hold; a peer gone in the middle of an answer. */
#include "tests/hubservice/hubservice_peers.h"
#include "tests/hubservice/hubservice_support.h"

#include "host/hostsvc.h"
#include "platform/hub/client/hubclient.h"
#include "platform/hub/request/hubrequest.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

using hubservice::Connection;
using hubservice::postRequest;
using std::chrono::milliseconds;
using std::chrono::seconds;

const char kQuery[] = "SELECT NODE FROM Q7SRV.INODESTS";

std::size_t occurrences(const std::string &text, const std::string &what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

/* The body of the one whole response in `answer`. */
/* A daemon on both transports, and the test's own connections to it. */
class Protocol : public ::testing::Test
{
protected:
    void SetUp() override { hubservice::makeGeneratedHub(hub_, 3); }
    void TearDown() override
    {
        SSL_CTX_free(client_);
        SSL_CTX_free(stranger_);
        for (const auto &entry : certificates_.environment())
            unsetenv(entry.first.c_str());
    }

    hxtest::HubDaemon &start(std::vector<std::string> args = {})
    {
        daemon_ = std::make_unique<hxtest::HubDaemon>(
            hxtest::HubDaemon::Options(hub_, true, &certificates_, nullptr, std::move(args)));
        client_ = hubservice::clientContext(certificates_, certificates_.client());
        stranger_ = hubservice::clientContext(certificates_, certificates_.makeClient("stranger"));
        return *daemon_;
    }

    /* A new connection on `transport` ("unix" or "tls"), as the test's user or a stranger. */
    std::unique_ptr<Connection> connect(const std::string &transport, bool stranger = false)
    {
        std::unique_ptr<Connection> c =
            transport == "unix" ? Connection::toUnix(daemon_->socketPath())
                                : Connection::toTls(hubservice::portOf(daemon_->tlsLocation()),
                                                    stranger ? stranger_ : client_);
        EXPECT_TRUE(c->ok()) << transport << ": " << c->why();
        return c;
    }

    /* hub::makeClient reads its TLS settings from the environment. */
    void useClientCertificate()
    {
        for (const auto &[name, value] : certificates_.environment())
            setenv(name.c_str(), value->c_str(), 1);
    }

    hxtest::ScratchDir dir_;
    const std::string hub_ = dir_.file("hub.db");
    hxtest::Certificates certificates_;
    std::unique_ptr<hxtest::HubDaemon> daemon_;
    SSL_CTX *client_ = nullptr;
    SSL_CTX *stranger_ = nullptr;
};

TEST_F(Protocol, RequestsWrittenTogetherAreEachAnsweredInTurn)
{
    start();
    for (const std::string transport : {"unix", "tls"})
        for (const int count : {2, 10, 2000}) {
            /* Queries and authorisations in turn, the last one closing the connection. */
            std::string requests;
            for (int i = 0; i < count; ++i)
                requests +=
                    i % 2 == 0 ? postRequest("/v1/query", hub::buildRequest(kQuery), i == count - 1)
                               : postRequest("/v1/authorize", "", i == count - 1);
            const std::unique_ptr<Connection> c = connect(transport);
            const std::string answers = c->exchange(requests, seconds(45));
            const std::string what = transport + ", " + std::to_string(count) + " requests";
            EXPECT_EQ(occurrences(answers, "HTTP/1.1 200 OK\r\n"), std::size_t(count)) << what;
            EXPECT_EQ(occurrences(answers, "\r\n0\r\nHx-Status: 0\r\n\r\n"),
                      std::size_t(count + 1) / 2)
                << what;
            EXPECT_EQ(occurrences(answers, "node0000002"), std::size_t(count + 1) / 2) << what;
            EXPECT_TRUE(c->ended()) << what << ": the connection stayed open after the last";
        }
    EXPECT_EQ(daemon_->stop(), 0);
}

TEST_F(Protocol, ARefusalWithTheBodyStillComingReachesThePeer)
{
    start({"--max-body", "4096"});
    const std::string body(3 * 1024 * 1024, 'x');
    const std::string request = "POST /v1/query HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    for (const std::string transport : {"unix", "tls"}) {
        const std::unique_ptr<Connection> c = connect(transport);
        const std::string answer = c->exchange(request, seconds(30));
        EXPECT_EQ(answer.compare(0, 30, "HTTP/1.1 413 Payload Too Large"), 0)
            << transport << ": " << answer.substr(0, 200);
        EXPECT_FALSE(c->wasReset()) << transport;
    }
    /* Through the client, a query too long for the server is refused alike on both. */
    useClientCertificate();
    const std::string query =
        std::string(kQuery) + " WHERE NODE = '" + std::string(200000, 'n') + "'";
    for (const std::string &location : {daemon_->unixLocation(), daemon_->tlsLocation()}) {
        hub::ByteBuffer answer;
        const hx::Status status = hub::makeClient(location)->query(query, answer);
        EXPECT_EQ(status.code(), hub::kHubFailure) << location << ": " << status.message();
        EXPECT_EQ(status.message(), "the hub " + location +
                                        " refused the request (HTTP 413): the request's body "
                                        "is too large")
            << location;
    }
}

TEST_F(Protocol, APeerThatIsRefusedIsAnsweredAndLetGoAtOnce)
{
    /* The test's own user is not authorised on a second hub; the stranger nowhere. */
    hubservice::makeGeneratedHub(dir_.file("other.db"), 1, {"someone-else"});
    hxtest::HubDaemon other(hxtest::HubDaemon::Options(dir_.file("other.db")));
    start();
    const std::string requests[] = {
        postRequest("/v1/authorize", ""), postRequest("/v1/query", hub::buildRequest(kQuery)),
        "GET /v1/query HTTP/1.1\r\nHost: x\r\n\r\n", postRequest("/v1/elsewhere", "")};
    for (const std::string &request : requests) {
        std::vector<std::pair<std::string, std::unique_ptr<Connection>>> refused;
        refused.emplace_back("unix", Connection::toUnix(other.socketPath()));
        refused.emplace_back("tls", connect("tls", true));
        for (auto &[transport, c] : refused) {
            /* Both requests at once: only the first is answered, then the connection ends,
             * long before the idle timeout (60 s). */
            const std::string answer = c->exchange(request + request, seconds(10));
            const std::string what = transport + ": " + request.substr(0, 20);
            EXPECT_EQ(answer.compare(0, 22, "HTTP/1.1 403 Forbidden"), 0) << what << answer;
            EXPECT_EQ(occurrences(answer, "HTTP/1.1 "), 1u) << what << answer;
            EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << what << answer;
            EXPECT_NE(answer.find("Hx-Status: 8\r\n"), std::string::npos) << what << answer;
            EXPECT_TRUE(c->ended()) << what;
        }
    }
    /* An authorised peer's refusals keep its connection. */
    const std::unique_ptr<Connection> c = connect("unix");
    const std::string answer = c->exchange(
        postRequest("/v1/elsewhere", "") + postRequest("/v1/authorize", "", true), seconds(10));
    EXPECT_EQ(answer.compare(0, 22, "HTTP/1.1 404 Not Found"), 0) << answer;
    EXPECT_NE(answer.find("HTTP/1.1 200 OK"), std::string::npos) << answer;
}

TEST_F(Protocol, AUnixPeerWhoseUserHasNoNameIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "connecting as a user without a name needs root";
    start();
    const std::string socketDir = daemon_->socketPath().substr(0, daemon_->socketPath().rfind('/'));
    ASSERT_EQ(chmod(socketDir.c_str(), 0711), 0);
    /* The kernel keeps credentials per thread: this one connects as a user of no name. */
    std::string answer;
    bool ended = false;
    std::thread nameless([&] {
        if (syscall(SYS_setresuid, static_cast<uid_t>(-1), static_cast<uid_t>(54321),
                    static_cast<uid_t>(-1)) != 0)
            return;
        const std::unique_ptr<Connection> c = Connection::toUnix(daemon_->socketPath());
        answer = c->exchange(postRequest("/v1/authorize", ""), seconds(10));
        ended = c->ended();
    });
    nameless.join();
    EXPECT_EQ(answer.compare(0, 22, "HTTP/1.1 403 Forbidden"), 0) << answer;
    EXPECT_TRUE(ended);
    EXPECT_NE(daemon_->log().find(" has no user: user 54321 has no name\n"), std::string::npos)
        << daemon_->log();
    EXPECT_NE(daemon_->log().find(" - POST /v1/authorize 403 8 "), std::string::npos)
        << daemon_->log();
}

TEST_F(Protocol, AFirstRequestMustArriveWholeWithinTheReadTimeoutOfTheConnection)
{
    start({"--read-timeout", "2"});
    const std::string request = postRequest("/v1/authorize", "");
    for (const std::string transport : {"unix", "tls"}) {
        const std::unique_ptr<Connection> c = connect(transport);
        const auto connected = std::chrono::steady_clock::now();
        /* Nothing for most of the bound, then a byte every 100 ms. */
        std::string answer = c->exchange("", milliseconds(1800));
        for (std::size_t i = 0; !c->ended() && i < request.size() - 1; ++i)
            answer += c->exchange(request.substr(i, 1), milliseconds(100));
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - connected).count();
        EXPECT_EQ(answer.compare(0, 28, "HTTP/1.1 408 Request Timeout"), 0)
            << transport << ": " << answer;
        EXPECT_LT(took, 3.0) << transport << ": cut off only " << took
                             << " s after the connection began";
    }
}

TEST_F(Protocol, APeerIsToldNothingOfAHubTheServerCannotOpen)
{
    start();
    ASSERT_EQ(std::rename(hub_.c_str(), dir_.file("gone.db").c_str()), 0);
    for (const std::string transport : {"unix", "tls"})
        for (const bool stranger : {false, true}) {
            if (transport == "unix" && stranger)
                continue;
            const std::unique_ptr<Connection> c = connect(transport, stranger);
            const std::string answer = c->exchange(postRequest("/v1/authorize", ""), seconds(10));
            EXPECT_EQ(answer.compare(0, 24, "HTTP/1.1 502 Bad Gateway"), 0) << answer;
            EXPECT_EQ(hubservice::bodyOf(answer), "the server cannot open its hub\n") << answer;
            EXPECT_EQ(answer.find(dir_.path()), std::string::npos) << answer;
        }
    const hxtest::Result r = hubservice::listOn(daemon_->unixLocation());
    /* Found by hxcli's check of the hub, before the command: 69 and one line. */
    EXPECT_EQ(r.exitCode, 69) << r.err;
    EXPECT_EQ(r.err, "hxcli: the hub " + daemon_->unixLocation() +
                         " cannot be reached: the server cannot open its hub\n");
    /* The reason is the service's to log. */
    EXPECT_NE(daemon_->log().find(" 502 2085388366 0B "), std::string::npos) << daemon_->log();
    EXPECT_NE(daemon_->log().find(hub_), std::string::npos) << daemon_->log();
}

TEST_F(Protocol, TheLongestQueryTheHostHoldsIsServedAsAHubFileServesIt)
{
    start();
    useClientCertificate();
    /* The message buffer holds the text and its NUL. */
    std::string query = std::string(kQuery) + " WHERE NODE = '";
    query += std::string(HX_MSGBUF_SIZE - 2 - query.size(), 'n') + "'";
    ASSERT_EQ(query.size(), std::size_t(HX_MSGBUF_SIZE - 1));
    hub::ByteBuffer expected;
    const hx::Status embedded = hub::makeClient(hub_)->query(query, expected);
    for (const std::string &location : {daemon_->unixLocation(), daemon_->tlsLocation()}) {
        hub::ByteBuffer answer;
        const hx::Status served = hub::makeClient(location)->query(query, answer);
        EXPECT_EQ(served.code(), embedded.code()) << location << ": " << served.message();
        EXPECT_EQ(std::string(answer.view()), std::string(expected.view())) << location;
    }
}

TEST_F(Protocol, APeerGoneInTheMiddleOfAnAnswerIsLoggedAndTheServerGoesOn)
{
    /* Larger than the sockets' buffers can hold, so that the server is still writing. */
    hubservice::makeGeneratedHub(hub_ + ".large", 100000);
    ASSERT_EQ(std::rename((hub_ + ".large").c_str(), hub_.c_str()), 0);
    start();
    const std::string request =
        postRequest("/v1/query", hub::buildRequest("SELECT NODE, HOSTADDR FROM Q7SRV.INODESTS"));
    for (const std::string transport : {"unix", "tls"}) {
        const std::size_t before = occurrences(daemon_->log(), "POST /v1/query 200 ");
        const std::unique_ptr<Connection> c = connect(transport);
        EXPECT_GE(c->exchange(request, seconds(30), 100000).size(), 100000u) << transport;
        c->reset();
        /* The request's line comes once the server has given up on it. */
        const auto deadline = std::chrono::steady_clock::now() + seconds(30);
        while (occurrences(daemon_->log(), "POST /v1/query 200 ") == before &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(5));
        const std::string log = daemon_->log();
        const std::size_t line = log.rfind("POST /v1/query 200 ");
        ASSERT_NE(line, std::string::npos) << transport << ": " << log;
        EXPECT_EQ(log.compare(line + 19, 2, "6 "), 0) << transport << ": " << log.substr(line);
        EXPECT_NE(log.find("the peer closed the connection before the answer was whole", line),
                  std::string::npos)
            << transport << ": " << log.substr(line);
        EXPECT_EQ(hubservice::listOn(daemon_->unixLocation()).exitCode, 0) << transport;
    }
    EXPECT_EQ(daemon_->stop(), 0);
}

} // namespace
