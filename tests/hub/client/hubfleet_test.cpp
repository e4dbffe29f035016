/* A list of served locations: which texts are lists, and the client of the list, which asks
 * its servers in turn, moves on only past a server that gave no answer, and keeps to the
 * server that answered. */
#include "platform/hub/client/hubfleetclient.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using Servers = std::vector<std::string>;

TEST(ServedLocationList, IsAListOnlyWhenEveryElementIsServed)
{
    const struct {
        const char *text;
        Servers servers;
    } cases[] = {
        {"unix:/a.sock,unix:/b.sock", {"unix:/a.sock", "unix:/b.sock"}},
        {"https://h1:1,https://h2:2", {"https://h1:1", "https://h2:2"}},
        {"unix:/a.sock,HTTPS://u:pw@h2:2,unix:/c",
         {"unix:/a.sock", "HTTPS://u:pw@h2:2", "unix:/c"}},
        /* One location is no list: the client of that server. */
        {"unix:/a.sock", {}},
        {"https://h1:1", {}},
        /* A hub file whose name holds a comma, and paths that only look like lists. */
        {"a,b.db", {}},
        {"unix:/a.sock,b.db", {}},
        {"b.db,unix:/a.sock", {}},
        {"./unix:/a,unix:/b", {}},
        {"http://h1:1,https://h2:2", {}},
        /* libpq's multi-host URI is the PostgreSQL engine's to read. */
        {"postgresql://h1,h2/db", {}},
        {"postgresql://h1:5432,https://h2:2", {}},
        /* An empty element is no served location. */
        {"unix:/a,", {}},
        {",unix:/a", {}},
        {"unix:/a,,unix:/b", {}},
        {",", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hub::servedLocationList(c.text), c.servers) << c.text;
}

/* A server of the list, scripted: each call fails with its next status, or answers. */
struct Script {
    std::vector<int> codes; /* one a call, then 0 */
    bool unanswered = true; /* whether a failure gave no answer */
    int calls = 0;
};

class ScriptedClient : public hub::Client
{
public:
    ScriptedClient(std::string location, Script &script)
        : location_(std::move(location)), script_(script)
    {
    }
    const std::string &location() const override { return location_; }
    hx::Status check() override { return next(); }
    hx::Status query(std::string_view, hub::ByteBuffer &answer) override
    {
        hx::Status status = next();
        if (status.ok())
            answer.append(location_);
        return status;
    }
    hx::Status streamQuery(std::string_view, hub::AnswerChunks &chunks) override
    {
        hx::Status status = next();
        return status.ok() ? chunks.write(location_) : status;
    }
    hx::Status authorizeUser() override
    {
        hx::Status status = next();
        /* As the network client: a server that cannot tell lets the command go on. */
        return status.code() == hub::kNotAuthorized ? status : hx::Status();
    }
    bool unanswered() const override { return unanswered_; }

private:
    hx::Status next()
    {
        const std::size_t call = static_cast<std::size_t>(script_.calls++);
        const int code = call < script_.codes.size() ? script_.codes[call] : 0;
        unanswered_ = code == hub::kUnreachable && script_.unanswered;
        if (code == 0)
            return hx::Status();
        return hx::Status(code, "the hub " + location_ + " cannot be reached: down " +
                                    std::to_string(call));
    }

    std::string location_;
    Script &script_;
    bool unanswered_ = false;
};

struct Fleet {
    explicit Fleet(std::map<std::string, Script> given) : scripts(std::move(given))
    {
        Servers servers;
        for (const auto &entry : this->scripts)
            servers.push_back(entry.first);
        client = std::make_unique<hub::FleetClient>("list", servers, [this](const std::string &s) {
            ++made[s];
            return std::make_unique<ScriptedClient>(s, this->scripts.at(s));
        });
    }
    std::string query()
    {
        hub::ByteBuffer answer;
        status = client->query("SELECT NODE FROM Q7SRV.INODESTS", answer);
        return std::string(answer.data(), answer.size());
    }
    std::map<std::string, Script> scripts;
    std::map<std::string, int> made;
    std::unique_ptr<hub::FleetClient> client;
    hx::Status status;
};

TEST(FleetClient, MovesOnPastAServerThatGaveNoAnswerAndKeepsToTheOneThatAnswered)
{
    Fleet fleet({{"a", {{hub::kUnreachable}}}, {"b", {}}, {"c", {}}});
    EXPECT_EQ(fleet.query(), "b");
    EXPECT_TRUE(fleet.status.ok());
    EXPECT_EQ(fleet.client->servedBy(), "b");
    /* The next request goes to b first; a is not asked again, c never made. */
    EXPECT_EQ(fleet.query(), "b");
    EXPECT_EQ(fleet.scripts["a"].calls, 1);
    EXPECT_EQ(fleet.scripts["b"].calls, 2);
    EXPECT_EQ(fleet.made.count("c"), 0u);
    EXPECT_EQ(fleet.made["b"], 1);
}

TEST(FleetClient, AFailureAfterAnAnswerBeganIsTheRequestsAndNotRetried)
{
    Fleet fleet({{"a", {{hub::kHubFailure}, false}}, {"b", {}}});
    EXPECT_EQ(fleet.query(), "");
    EXPECT_EQ(fleet.status.code(), hub::kHubFailure);
    EXPECT_EQ(fleet.scripts["b"].calls, 0);
}

TEST(FleetClient, WhenThePreferredServerGoesTheOthersAreAskedInTheirOrder)
{
    Fleet fleet({{"a", {{hub::kUnreachable}}}, {"b", {{0, hub::kUnreachable}}}, {"c", {}}});
    EXPECT_EQ(fleet.query(), "b");
    /* b is gone: b, then a (up again), then c would be asked. */
    EXPECT_EQ(fleet.query(), "a");
    EXPECT_EQ(fleet.client->servedBy(), "a");
    EXPECT_EQ(fleet.scripts["c"].calls, 0);
}

TEST(FleetClient, NoServerReachedNamesEachWithItsReason)
{
    Fleet fleet({{"a", {{hub::kUnreachable}}}, {"b", {{hub::kUnreachable}}}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(fleet.query(), "");
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fleet.status.code(), hub::kUnreachable);
    EXPECT_EQ(fleet.status.message(), "no server of the hub can be reached: a: down 0; b: down 0");
    EXPECT_NE(told.find(": no server of the hub can be reached: a: down 0; b: down 0\n"),
              std::string::npos)
        << told;
    EXPECT_EQ(fleet.client->servedBy(), "");
}

TEST(FleetClient, AuthorisationAndCheckFollowTheSameRule)
{
    Fleet fleet({{"a", {{hub::kUnreachable, hub::kUnreachable}}}, {"b", {{hub::kNotAuthorized}}}});
    EXPECT_EQ(fleet.client->authorizeUser().code(), hub::kNotAuthorized);
    EXPECT_EQ(fleet.scripts["a"].calls, 1);
    /* b answered: it is asked first from now on. */
    EXPECT_TRUE(fleet.client->check().ok());
    EXPECT_EQ(fleet.scripts["a"].calls, 1);

    Fleet down({{"a", {{hub::kUnreachable}}}, {"b", {{hub::kUnreachable}}}});
    EXPECT_TRUE(down.client->authorizeUser().ok()); /* the first request tells */
    EXPECT_EQ(down.scripts["b"].calls, 1);
}

} // namespace
