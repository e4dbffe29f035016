/* The client that the host's services use: a location that no engine serves makes a client
 * whose every call fails with the reason, checks and requests of a good hub pass, and a hub
 * that this process opens itself serves nothing once the user's authorisation has failed. */
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/client/hubclient.h"
#include "platform/hub/core/hubuser.h"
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

/* Counts the bytes of a streamed answer. */
struct ByteCount : hub::AnswerChunks {
    hx::Status write(std::string_view bytes) override
    {
        bytes_ += bytes.size();
        return hx::Status();
    }
    std::size_t bytes_ = 0;
};

/* Every request fails as the last check did, refused or unanswered, until a check passes. */
TEST(HubClient, OfAHubFileServesNothingAfterAFailedCheck)
{
    hubtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    hubtest::makeHub(hub, "NODE,PRODUCT\nalpha,WV\n");
    std::string me;
    ASSERT_TRUE(hubtest::ok(hub::effectiveUserName(me)));
    const std::unique_ptr<hub::Client> client = hub::makeClient(hub);
    const std::string query = "SELECT NODE FROM Q7SRV.INODESTS";
    const auto expectRequestsFailAs = [&](const hx::Status &check) {
        hub::ByteBuffer answer;
        ByteCount streamed;
        const hx::Status statuses[] = {client->query(query, answer),
                                       client->streamQuery(query, streamed)};
        for (const hx::Status &status : statuses) {
            EXPECT_EQ(status.code(), check.code());
            EXPECT_EQ(status.message(), check.message());
        }
        EXPECT_EQ(answer.size(), 0u);
        EXPECT_EQ(streamed.bytes_, 0u);
    };

    const hx::Status refused = client->authorizeUser();
    EXPECT_EQ(refused.code(), hub::kNotAuthorized) << refused.message();
    expectRequestsFailAs(refused);

    ASSERT_TRUE(hubtest::ok(hub::authorizeUsers(hub, {me})));
    ASSERT_TRUE(hubtest::ok(client->authorizeUser()));
    hub::ByteBuffer answer;
    EXPECT_TRUE(hubtest::ok(client->query(query, answer)));
    EXPECT_GT(answer.size(), 0u);

    /* The listing itself could still be read: a check that cannot be answered must not let
     * it be. */
    hubtest::execSql(hub, "DROP TABLE AUTHUSERS");
    const hx::Status unanswered = client->authorizeUser();
    EXPECT_FALSE(unanswered.ok());
    EXPECT_NE(unanswered.code(), hub::kNotAuthorized) << unanswered.message();
    EXPECT_NE(unanswered.message().find("cannot be checked"), std::string::npos)
        << unanswered.message();
    expectRequestsFailAs(unanswered);
}

/* The entry of every local user authorises whoever opens the hub, and only that entry: a name
 * that merely resembles it, or another user, does not. */
TEST(HubClient, OfAHubFileAuthorisesEveryLocalUserByItsEntryAlone)
{
    struct Case {
        const char *entry;
        bool authorised;
    };
    const Case cases[] = {{hub::kEveryLocalUser, true},
                          {"every-local-user", false},
                          {":every-local-user ", false},
                          {"*", false},
                          {"someone-else", false}};
    for (const Case &c : cases) {
        hubtest::ScratchDir dir;
        const std::string hub = dir.file("hub.db");
        hubtest::makeHub(hub, "NODE,PRODUCT\nalpha,WV\n");
        ASSERT_TRUE(hubtest::ok(hub::authorizeUsers(hub, {c.entry})));
        const std::unique_ptr<hub::Client> client = hub::makeClient(hub);
        const hx::Status status = client->authorizeUser();
        if (c.authorised)
            EXPECT_TRUE(hubtest::ok(status)) << c.entry;
        else
            EXPECT_EQ(status.code(), hub::kNotAuthorized) << c.entry << ": " << status.message();
    }
}

} // namespace
