/* Serving a request as a server does: the answer handed on in pieces, a failure carried in
 * its trailer. */
#include "platform/hub/request/hubrequest.h"
#include "platform/hub/server/hubserver.h"
#include "tests/hub/support/hubtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct Pieces : hub::AnswerChunks {
    std::string bytes;
    int count = 0;
    // Accepts every piece, so serving is never stopped from this side, and counts the calls to
    // show whether the answer came in parts.
    hx::Status write(std::string_view piece) override
    {
        bytes.append(piece);
        ++count;
        return hx::Status();
    }
};

class ServeRequest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string csv = "NODE,PRODUCT,THRUNODE\n";
        // Names run from n10000 to n29999. The number of rows matters: the answer must be large
        // enough to be handed on in more than one piece.
        for (int i = 0; i < 20000; ++i)
            csv += "n" + std::to_string(10000 + i) + ",WV,srvA\n";
        hubtest::makeHub(hub_, csv);
    }
    // Must stay above hub_, whose initialiser uses it; members are initialised in the order they
    // are declared.
    hubtest::ScratchDir dir_;
    const std::string hub_ = dir_.file("hub.db");
};

TEST_F(ServeRequest, StreamsTheAnswerItWouldGiveWhole)
{
    const std::string request = hub::buildRequest("SELECT NODE, THRUNODE FROM Q7SRV.INODESTS");
    hub::HubConnection connection(hub_);
    hub::ByteBuffer whole;
    ASSERT_TRUE(hubtest::ok(hub::serveRequest(connection, request, whole)));
    Pieces pieces;
    ASSERT_TRUE(hubtest::ok(hub::serveRequest(connection, request, pieces)));
    // Without this check a server that gathered the whole answer and wrote it once would pass too.
    EXPECT_GT(pieces.count, 1);
    EXPECT_EQ(pieces.bytes, std::string(whole.view()));
    EXPECT_TRUE(hubtest::ok(hub::answerOutcome(pieces.bytes)));
}

TEST_F(ServeRequest, AFailureEndsTheStreamedAnswer)
{
    // One connection serves all the failing requests in turn, so a failure must not spoil it for
    // the next.
    hub::HubConnection connection(hub_);
    for (const auto &[request, code] : std::vector<std::pair<std::string, int>>{
             {hub::buildRequest("SELECT NOPE FROM Q7SRV.INODESTS"), hub::kUnknownName},
             {hub::buildRequest("NODE = '<'"), hub::kMalformedRequest},
             {"not a request", hub::kMalformedRequest}}) {
        Pieces pieces;
        EXPECT_EQ(hub::serveRequest(connection, request, pieces).code(), code) << request;
        // The bytes alone must tell a reader of the stream the same code that the server's caller
        // got.
        const hx::Status outcome = hub::answerOutcome(pieces.bytes);
        EXPECT_EQ(outcome.code(), code) << request;
        EXPECT_FALSE(outcome.message().empty());
        hub::ByteBuffer whole;
        EXPECT_EQ(hub::serveRequest(connection, request, whole).code(), code);
        // The two forms differ on failure: the stream ends with the error in it, whereas the whole
        // answer stays empty and only the status tells.
        EXPECT_EQ(whole.size(), 0u);
    }
}

} // namespace
