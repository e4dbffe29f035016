/* The command's one hub connection: opened once and reused by every request and the
 * authorisation check, reopened when the hub path changes, retried after a failed open,
 * closed when the command ends, and never left holding a read on the file. */
#include "host/hostsvc.h"
#include "tests/hub/support/hubtestsupport.h"
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/client/hubclient.h"
#include "platform/hub/sqlite/sqliteengine.h"
#include "platform/hub/core/hubuser.h"
#include "platform/hostsvc/hxsession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

using hubtest::request;
using hubtest::rowsOf;
using Rows = std::vector<std::vector<std::string>>;

const char kNodes[] = "NODE,PRODUCT\nalpha:WV,WV\nbeta:KP,KP\ngamma:WV,WV\n";

class HubConnection : public testing::Test
{
protected:
    void SetUp() override
    {
        hx::session().end();
        hub_ = dir_.file("hub.db");
        hubtest::makeHub(hub_, kNodes);
    }
    void TearDown() override { hx::session().end(); }

    static unsigned long opens() { return hub::sqlite::openCount(); }

    /* The nodes named `node` in the hub `path`, or {"status N"} when the request fails. */
    static std::vector<std::string> find(const std::string &path, const std::string &node)
    {
        hubtest::Reply reply =
            request(path, "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = '" + node + "'");
        if (reply.status != 0)
            return {"status " + std::to_string(reply.status)};
        std::vector<std::string> names;
        for (const auto &row : rowsOf(reply.response, 1))
            names.push_back(row[0]);
        return names;
    }

    hubtest::ScratchDir dir_;
    std::string hub_;
};

const std::string kUnreachable = "status " + std::to_string(HX_STATUS_HUB_UNREACHABLE);

TEST_F(HubConnection, OneCommandOpensTheHubOnceForEveryRequest)
{
    std::string me;
    ASSERT_TRUE(hubtest::ok(hub::effectiveUserName(me)));
    ASSERT_TRUE(hubtest::ok(hub::authorizeUsers(hub_, {me})));

    const unsigned long before = opens();
    EXPECT_EQ(find(hub_, "alpha:WV"), std::vector<std::string>{"alpha:WV"});
    EXPECT_TRUE(getUserAuthorization());
    /* The same query with other values reuses its statement: each answer is its own. */
    const struct {
        const char *node;
        std::vector<std::string> found;
    } cases[] = {{"beta:KP", {"beta:KP"}},
                 {"nobody", {}},
                 {"gamma:WV", {"gamma:WV"}},
                 {"alpha:WV", {"alpha:WV"}}};
    for (const auto &c : cases)
        EXPECT_EQ(find(hub_, c.node), c.found) << c.node;
    EXPECT_EQ(opens() - before, 1u);

    /* Requests read through the open connection, even once the file's name is gone. */
    ASSERT_EQ(std::remove(hub_.c_str()), 0);
    EXPECT_EQ(find(hub_, "beta:KP"), std::vector<std::string>{"beta:KP"});
    EXPECT_TRUE(getUserAuthorization());
    EXPECT_EQ(opens() - before, 1u);

    /* The end of the command closes it: the next request opens the path again. */
    hx::session().end();
    EXPECT_EQ(find(hub_, "beta:KP"), std::vector<std::string>{kUnreachable});
    EXPECT_FALSE(hubtest::fileExists(hub_));
}

TEST_F(HubConnection, ANewHubPathIsOpenedAndFollowed)
{
    const std::string other = dir_.file("other.db");
    hubtest::makeHub(other, "NODE,PRODUCT\nalpha:WV,WV\ndelta:UX,UX\n");

    const unsigned long before = opens();
    EXPECT_EQ(find(hub_, "gamma:WV"), std::vector<std::string>{"gamma:WV"});
    EXPECT_EQ(find(other, "gamma:WV"), std::vector<std::string>{});
    EXPECT_EQ(find(other, "delta:UX"), std::vector<std::string>{"delta:UX"});
    EXPECT_EQ(find(hub_, "delta:UX"), std::vector<std::string>{});
    EXPECT_EQ(opens() - before, 3u);

    /* A path that cannot be opened leaves no connection behind on the previous hub. */
    EXPECT_EQ(find(dir_.file("missing.db"), "alpha:WV"), std::vector<std::string>{kUnreachable});
    hx::session().hubPath = hub_;
    EXPECT_TRUE(hubtest::ok(hx::session().hubClient().check()));
    EXPECT_EQ(opens() - before, 5u);
}

TEST_F(HubConnection, AFailedOpenIsTriedAgainByTheNextRequest)
{
    const std::string later = dir_.file("later.db");
    EXPECT_EQ(find(later, "alpha:WV"), std::vector<std::string>{kUnreachable});
    EXPECT_EQ(find(later, "alpha:WV"), std::vector<std::string>{kUnreachable});
    EXPECT_FALSE(hubtest::fileExists(later));
    const hx::Status check = hx::session().hubClient().check();
    EXPECT_FALSE(check.ok());
    EXPECT_FALSE(check.message().empty());

    hubtest::makeHub(later, kNodes);
    EXPECT_EQ(find(later, "alpha:WV"), std::vector<std::string>{"alpha:WV"});
}

TEST_F(HubConnection, TheKeptConnectionHoldsNoReadAndSeesEveryWrite)
{
    std::string me;
    ASSERT_TRUE(hubtest::ok(hub::effectiveUserName(me)));
    hx::session().hubPath = hub_;
    EXPECT_FALSE(getUserAuthorization());
    ASSERT_TRUE(hubtest::ok(hub::authorizeUsers(hub_, {me})));
    EXPECT_TRUE(getUserAuthorization());
    /* The check stopped at its first row; had its statement been left unreset, it would hold
     * the file's shared lock and this write would fail as "database is locked". */
    ASSERT_TRUE(hubtest::ok(hub::authorizeUsers(hub_, {"someone"})));
    EXPECT_TRUE(getUserAuthorization());

    EXPECT_EQ(find(hub_, "delta:UX"), std::vector<std::string>{});
    hubtest::makeHub(hub_, "NODE,PRODUCT\ndelta:UX,UX\n");
    EXPECT_EQ(find(hub_, "delta:UX"), std::vector<std::string>{"delta:UX"});
}

} // namespace
