/* The client that the host's services use: a location that no engine serves makes a client
 * whose every call fails with the reason, and checks and requests of a good hub pass. */
#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/client/hubclient.h"
#include "tests/hub/support/hubtestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(HubClient, OfAnUnservedSchemeRefusesEveryCall)
{
    const std::unique_ptr<hub::Client> client = hub::makeClient("nosuch://host/hub");
    EXPECT_EQ(client->location(), "nosuch://host/hub");
    hub::ByteBuffer answer;
    const hx::Status statuses[] = {client->check(),
                                   client->query("SELECT NODE FROM Q7SRV.INODESTS", answer)};
    for (const hx::Status &status : statuses) {
        EXPECT_EQ(status.code(), hub::kUnreachable);
        EXPECT_NE(status.message().find("nosuch://"), std::string::npos) << status.message();
    }
    EXPECT_EQ(answer.size(), 0u);
    /* Unanswered, not refused: the location is not served. */
    const hx::Status authorization = client->authorizeUser();
    EXPECT_EQ(authorization.code(), hub::kUnreachable);
    EXPECT_NE(authorization.message().find("cannot be checked"), std::string::npos)
        << authorization.message();
}

TEST(HubClient, ChecksAndQueriesAHubFile)
{
    hubtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    hubtest::makeHub(hub, "NODE,PRODUCT\nalpha,WV\n");
    const std::unique_ptr<hub::Client> client = hub::makeClient(hub);
    EXPECT_TRUE(hubtest::ok(client->check()));
    hub::ByteBuffer answer;
    ASSERT_TRUE(hubtest::ok(client->query("SELECT NODE FROM Q7SRV.INODESTS", answer)));
    int rows = 0;
    char **values = nullptr;
    ASSERT_TRUE(hubtest::ok(hub::parseAnswerIntoArray(answer.view(), 1, &rows, &values)));
    EXPECT_EQ(hubtest::takeValues(values, rows, 1),
              (std::vector<std::vector<std::string>>{{"alpha"}}));
}

} // namespace
