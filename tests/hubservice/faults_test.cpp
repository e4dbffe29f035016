/* Faults between hxcli and the hub service: no server, a server that dies or goes quiet in
 * the middle, an answer cut short, a server restarted between two requests. */
#include "tests/hubservice/hubservice_support.h"

#include "platform/hub/client/hubclient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

using hubservice::k014E;
using hubservice::k099E;

#ifdef HX_SANITIZED_BUILD
// The answer must still be under way when the server is killed: a listing that finished first
// would fail the test. The sanitized build uses a tenth of the rows.
constexpr long kLargeHub = 100000;
#else
constexpr long kLargeHub = 1000000;
#endif

TEST(ServiceFaults, NoServerIsTheHubUnreachable)
{
    hxtest::ScratchDir dir;
    // A socket file that nothing listens on refuses the connection, while a path with no file
    // gives the other message.
    hxtest::makeStaleSocket(dir.file("stale.sock"));
    const struct {
        std::string location;
        const char *said;
    } cases[] = {
        {"unix:" + dir.file("missing.sock"), "no such socket"},
        {"unix:" + dir.file("stale.sock"), "connection refused"},
        {"https://127.0.0.1:1", "connection refused"},
    };
    for (const auto &c : cases) {
        const hxtest::Result r = hubservice::listOn(c.location);
        EXPECT_EQ(r.exitCode, 69) << c.location;
        EXPECT_EQ(r.out, "") << c.location;
        EXPECT_EQ(r.err, "hxcli: the hub " + c.location + " cannot be reached: " + c.said + "\n")
            << c.location;
    }
}

TEST(ServiceFaults, AServerThatNeverAnswersTimesOut)
{
    hxtest::ScratchDir dir;
    const std::string path = dir.file("quiet.sock");
    hubservice::ScriptedServer quiet(path, {});
    const hxtest::Result r = hubservice::listOn("unix:" + path, {{"HX_HUB_TIMEOUT", "1"}});
    EXPECT_EQ(r.exitCode, 69);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "hxcli: the hub unix:" + path +
                         " cannot be reached: no answer within 1 s (HX_HUB_TIMEOUT)\n");
    // Far above the 1 s asked for, so a slow machine still passes.
    EXPECT_LT(r.seconds, 30);
}

TEST(ServiceFaults, AServerKilledInTheMiddleOfALargeAnswerFailsTheListing)
{
    hxtest::ScratchDir dir;
    hubservice::makeGeneratedHub(dir.file("hub.db"), kLargeHub);
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(dir.file("hub.db")));
    hxtest::Result r;
    // The listing blocks until its answer ends, so it has a thread of its own while this one kills
    // the server. That thread writes r, which may be read only after the join.
    std::thread listing([&] { r = hubservice::listOn(daemon.unixLocation()); });
    /* The authorisation comes just before the listing's one large request. */
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // At the deadline the loop just ends and the kill still follows, so the join does not wait on
    // a live server.
    while (daemon.log().find("POST /v1/authorize 200") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    daemon.kill();
    listing.join();
    EXPECT_EQ(r.exitCode, 8) << r.err;
    // Rows that arrived before the cut must not reach stdout, where they could pass for the full
    // listing.
    EXPECT_EQ(r.out, "");
    /* Killed before its answer began, the hub could not be reached; after, the answer was cut. */
    EXPECT_TRUE(r.err.find(k014E) != std::string::npos || r.err == k099E) << r.err;
}

/* The client seam over a scripted server: the answer is the body's bytes exactly, and only
 * when the trailer says the request succeeded. */
TEST(ServiceFaults, OnlyAnAnswerWithItsTrailerIsWhole)
{
    const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<answer rows=\"1\">\n"
                             "<columns><name>NODE</name></columns>\n<r>alpha</r>\n</answer>\n";
    // The same body comes with a status of 0, with none and with 9. The fourth case keeps 90 bytes
    // of the response, fewer than the 117 of the body alone, so it cannot be whole. The 422
    // carries its code in Hx-Status; the 503 has no such header and counts as unreachable.
    const struct {
        std::string response;
        int status;
    } cases[] = {
        {hubservice::chunkedAnswer(body, "0"), hub::kOk},
        {hubservice::chunkedAnswer(body, nullptr), hub::kHubFailure},
        {hubservice::chunkedAnswer(body, "9"), hub::kQueryTimeout},
        {hubservice::chunkedAnswer(body, "0").substr(0, 90), hub::kHubFailure},
        {"HTTP/1.1 422 Unprocessable\r\nHx-Status: 3\r\nContent-Length: 3\r\n\r\nno\n",
         hub::kBadQuery},
        {"HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n", hub::kUnreachable},
    };
    for (const auto &c : cases) {
        hxtest::ScratchDir dir;
        hubservice::ScriptedServer server(dir.file("s.sock"), {c.response});
        const std::unique_ptr<hub::Client> client = hub::makeClient("unix:" + dir.file("s.sock"));
        hub::ByteBuffer answer;
        const hx::Status status = client->query("SELECT NODE FROM Q7SRV.INODESTS", answer);
        EXPECT_EQ(status.code(), c.status) << c.response << status.message();
        // With no status or with 9 the body itself is complete, yet the buffer must stay empty.
        EXPECT_EQ(std::string(answer.view()), c.status == hub::kOk ? body : "") << c.response;
    }
}

TEST(ServiceFaults, TheClientReconnectsAfterTheServerRestarts)
{
    hxtest::ScratchDir dir;
    hubservice::makeGeneratedHub(dir.file("hub.db"), 5);
    hxtest::Certificates certificates;
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(dir.file("hub.db"), true, &certificates));
    // These clients run inside the test's process, so the certificate settings go into its own
    // environment, before makeClient is called.
    for (const auto &[name, value] : certificates.environment())
        setenv(name.c_str(), value->c_str(), 1);
    // Both locations are taken once, before the first restart, so the daemon must come back on the
    // same port for the TLS round to connect.
    for (const std::string &location : {daemon.unixLocation(), daemon.tlsLocation()}) {
        const std::unique_ptr<hub::Client> client = hub::makeClient(location);
        hub::ByteBuffer first, second;
        ASSERT_TRUE(client->query("SELECT NODE FROM Q7SRV.INODESTS", first).ok()) << location;
        daemon.restart();
        const hx::Status again = client->query("SELECT NODE FROM Q7SRV.INODESTS", second);
        EXPECT_TRUE(again.ok()) << location << ": " << again.message();
        EXPECT_EQ(std::string(first.view()), std::string(second.view())) << location;
    }
    for (const auto &entry : certificates.environment())
        unsetenv(entry.first.c_str());
}

/* Takes an answer's pieces; refuses every piece from the `refuseAt`th on. */
struct Pieces : hub::AnswerChunks {
    std::string bytes;
    std::size_t count = 0;
    std::size_t refuseAt = static_cast<std::size_t>(-1);
    hx::Status write(std::string_view piece) override
    {
        // Refused calls count too. With refuseAt 1 the first call compares 0 and keeps its piece;
        // the second compares 1 and refuses, leaving count at 2. A client that went on writing
        // would push it to 3.
        if (count++ >= refuseAt)
            return hx::Status(hub::kNoMemory, "no room for the piece");
        bytes.append(piece);
        return hx::Status();
    }
};

TEST(ServiceFaults, EveryClientStreamsTheAnswerItGivesWhole)
{
    hxtest::ScratchDir dir;
    hubservice::makeGeneratedHub(dir.file("hub.db"), 20000);
    hxtest::Certificates certificates;
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(dir.file("hub.db"), true, &certificates));
    for (const auto &[name, value] : certificates.environment())
        setenv(name.c_str(), value->c_str(), 1);
    const char query[] = "SELECT NODE, HOSTADDR FROM Q7SRV.INODESTS";
    // The plain path is opened by this process itself and the other two go through the daemon, yet
    // all three must behave alike.
    for (const std::string &location :
         {dir.file("hub.db"), daemon.unixLocation(), daemon.tlsLocation()}) {
        const std::unique_ptr<hub::Client> client = hub::makeClient(location);
        hub::ByteBuffer whole;
        ASSERT_TRUE(client->query(query, whole).ok()) << location;
        Pieces streamed;
        ASSERT_TRUE(client->streamQuery(query, streamed).ok()) << location;
        // At least three pieces show that the answer came in parts; a single write of everything
        // would also pass the byte comparison below.
        EXPECT_GT(streamed.count, 2u) << location;
        EXPECT_EQ(streamed.bytes, std::string(whole.view())) << location;
        /* A sink that refuses stops the request with its own failure. */
        Pieces refusing;
        refusing.refuseAt = 1;
        const hx::Status stopped = client->streamQuery(query, refusing);
        // The sink's own code and message must come back unchanged, not as a transport failure.
        EXPECT_EQ(stopped.code(), hub::kNoMemory) << location;
        EXPECT_EQ(stopped.message(), "no room for the piece") << location;
        EXPECT_EQ(refusing.count, 2u) << location;
    }
    for (const auto &entry : certificates.environment())
        unsetenv(entry.first.c_str());
}

TEST(ServiceFaults, SigtermFinishesAndRemovesTheSocket)
{
    hxtest::ScratchDir dir;
    hubservice::makeGeneratedHub(dir.file("hub.db"), 5);
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(dir.file("hub.db")));
    ASSERT_EQ(hubservice::listOn(daemon.unixLocation()).exitCode, 0);
    EXPECT_EQ(daemon.stop(), 0);
    // A socket file left behind would give later clients a refused connection instead of a missing
    // socket, like the stale case in the first test.
    EXPECT_FALSE(hxtest::fileExists(daemon.socketPath()));
    EXPECT_NE(daemon.log().find("hxhubd: stopping on "), std::string::npos) << daemon.log();
}

} // namespace
