/* What the hub service does with requests that are not what it serves: each is refused with
 * its HTTP status (and the hub's status where there is one), and the next client is served. */
#include "tests/hubservice/hubservice_support.h"

#include "platform/hub/request/hubrequest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// Builds a complete request with a matching Content-Length. `extraHeaders` goes in as it stands,
// so each field in it must end with its own \r\n or it would run into the length field.
// "Connection: close" asks the server to end the connection after its answer.
std::string post(const std::string &path, const std::string &body,
                 const std::string &extraHeaders = "")
{
    return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class BadInput : public ::testing::Test
{
protected:
    // Each test gets a new hub of three systems; the last of them is the node0000002 looked for
    // below.
    void SetUp() override { hubservice::makeGeneratedHub(dir_.file("hub.db"), 3); }

    // Outlives the daemon, which is a local of the test body, so the hub file is still there while
    // the server stops.
    hxtest::ScratchDir dir_;
};

TEST_F(BadInput, EachIsRefusedWithItsStatusAndTheServerGoesOn)
{
    // The limits are set low to make the cases cheap: the unfinished request is given up after one
    // second, and 8192 bytes of body exceed the 4096 allowed.
    hxtest::HubDaemon daemon(
        hxtest::HubDaemon::Options(dir_.file("hub.db"), true, nullptr, nullptr,
                                   {"--read-timeout", "1", "--max-body", "4096"}));
    // Requests that break at the HTTP level carry no hub status; those that were read as HTTP but
    // refused for their resource, method, body or query do. The malformed ones are written out by
    // hand because post() would complete them.
    const struct {
        const char *what;
        std::string bytes;
        const char *statusLine;
        const char *hubStatus; /* the Hx-Status field, or null for none */
    } cases[] = {
        {"malformed HTTP", "NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400 Bad Request", nullptr},
        {"a header field without a colon", "POST /v1/query HTTP/1.1\r\nno colon\r\n\r\n",
         "HTTP/1.1 400 Bad Request", nullptr},
        {"oversized header fields",
         post("/v1/query", "", "X-Big: " + std::string(20000, 'a') + "\r\n"),
         "HTTP/1.1 431 Request Header Fields Too Large", nullptr},
        {"an oversized body", post("/v1/query", std::string(8192, 'x')),
         "HTTP/1.1 413 Payload Too Large", nullptr},
        {"a slow sender", "POST /v1/query HTTP/1.1\r\nHost: loc", "HTTP/1.1 408 Request Timeout",
         nullptr},
        {"a malformed request body", post("/v1/query", "<request><query>x"),
         "HTTP/1.1 422 Unprocessable Entity", "Hx-Status: 2\r\n"},
        {"a query the dialect refuses", post("/v1/query", hub::buildRequest("DROP TABLE x")),
         "HTTP/1.1 422 Unprocessable Entity", "Hx-Status: 3\r\n"},
        {"an unknown resource", post("/v1/other", ""), "HTTP/1.1 404 Not Found",
         "Hx-Status: 2\r\n"},
        {"another method", "GET /v1/query HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed", "Hx-Status: 2\r\n"},
    };
    for (const auto &c : cases) {
        const std::string answer = hubservice::rawExchange(daemon.socketPath(), c.bytes);
        // Compares just the start of the answer, as long as the expected status line; header
        // fields and body may follow.
        EXPECT_EQ(answer.compare(0, std::strlen(c.statusLine), c.statusLine), 0)
            << c.what << ": " << answer;
        // A null entry skips this check; it does not demand that the field be absent.
        if (c.hubStatus != nullptr) {
            EXPECT_NE(answer.find(c.hubStatus), std::string::npos) << c.what << ": " << answer;
        }
        // A proper listing after each bad request, on the same daemon, shows which case broke the
        // server if one did.
        const hxtest::Result next = hubservice::listOn(daemon.unixLocation());
        EXPECT_EQ(next.exitCode, 0) << "after " << c.what << ": " << next.err;
    }
    const std::string answer = hubservice::rawExchange(
        daemon.socketPath(),
        post("/v1/query", hub::buildRequest("SELECT NODE FROM Q7SRV.INODESTS")));
    // 15 is the length of "HTTP/1.1 200 OK".
    EXPECT_EQ(answer.compare(0, 15, "HTTP/1.1 200 OK"), 0) << answer;
    /* The answer's cells stand in it as their bytes (docs/wire-format.md). */
    EXPECT_NE(answer.find("node0000002"), std::string::npos) << answer;
    // The end of a chunked answer: the line break closing the last chunk, the chunk of size 0,
    // then the trailer. The status comes last because rows are sent before the outcome of the
    // query is known.
    EXPECT_NE(answer.find("\r\n0\r\nHx-Status: 0\r\n\r\n"), std::string::npos) << answer;
    EXPECT_NE(daemon.log().find("refused "), std::string::npos);
    EXPECT_EQ(daemon.stop(), 0);
}

TEST_F(BadInput, ConnectionsPastTheLimitAreRefused)
{
    // The read timeout is long so that the two silent connections are not dropped before the third
    // client has been refused.
    hxtest::HubDaemon daemon(
        hxtest::HubDaemon::Options(dir_.file("hub.db"), true, nullptr, nullptr,
                                   {"--max-connections", "2", "--read-timeout", "30"}));
    /* Two connections that send nothing hold both places. */
    std::vector<int> held;
    for (int i = 0; i < 2; ++i) {
        // Zeroed first, since copy() adds no terminating null; copying at most one byte less than
        // the array keeps one after the path.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        daemon.socketPath().copy(address.sun_path, sizeof address.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // Kept open on purpose: closing either one would free its place.
        held.push_back(fd);
    }
    const std::string answer = hubservice::rawExchange(
        daemon.socketPath(),
        post("/v1/query", hub::buildRequest("SELECT NODE FROM Q7SRV.INODESTS")));
    // 32 is the length of the status line compared.
    EXPECT_EQ(answer.compare(0, 32, "HTTP/1.1 503 Service Unavailable"), 0) << answer;
    for (int fd : held)
        close(fd);
    /* Once they are gone, the next client is served. */
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    hxtest::Result next;
    // The server notices the closed connections in its own time, so a refusal right after the
    // close is no failure. The listing is tried at least once and repeated until it succeeds or 30
    // seconds have passed.
    do
        next = hubservice::listOn(daemon.unixLocation());
    while (next.exitCode != 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(next.exitCode, 0) << next.err;
}

} // namespace
