/* A hub served by several servers, named as a list: hxcli lists from the first that can be
 * reached, and when none can, says in one line why for each; a text that is not a list of
 * served locations keeps its meaning. */
#include "tests/e2e/e2e_serverhub.h"
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

constexpr int kSystems = 300;

// The cases share one hub file, written once before the first of them. They only serve, list or
// copy it, so their order does not matter.
class HubFleet : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new hxtest::ScratchDir;
        e2e::makeServerHub(dir_->file("hub.db"), kSystems);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string hub() { return dir_->file("hub.db"); }
    // Names the format and server in full, so that the output can be compared with e2e::csv of
    // serverListing.
    static hxtest::Result list(const std::string &location, const hxtest::Environment &env = {})
    {
        return hxtest::hxcli(
            {"--hub", location, "--output", "csv", "listsystems", "-s", e2e::kServer}, env);
    }

    static hxtest::ScratchDir *dir_;
};

hxtest::ScratchDir *HubFleet::dir_ = nullptr;

// The first location fails in two ways, a server that has stopped and a socket that was never
// there; both have to lead to the second server with nothing on standard error.
TEST_F(HubFleet, ListsFromTheSecondServerWhenTheFirstCannotBeReached)
{
    const std::string expected = e2e::csv(e2e::serverListing(kSystems));
    hxtest::HubDaemon first{hxtest::HubDaemon::Options(hub())};
    hxtest::HubDaemon second{hxtest::HubDaemon::Options(hub())};
    // Taken while the daemon still runs; the location is then used as that of a stopped server.
    const std::string stopped = first.unixLocation();
    ASSERT_EQ(first.stop(), 0);
    hxtest::ScratchDir dir;
    struct Case {
        const char *name;
        std::string firstLocation;
    } const cases[] = {
        {"stopped", stopped},
        {"never existed", "unix:" + dir.file("never.sock")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A trace file for each case, so that the "served by" line of one cannot satisfy the check
        // of the other.
        const std::string trace = dir.file(std::string("trace-") + c.name);
        const hxtest::Result r = list(c.firstLocation + "," + second.unixLocation(),
                                      {{"HX_TRACE", "error"}, {"HX_TRACE_FILE", trace}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Compared inside EXPECT_TRUE so that a mismatch prints the size and first 300 characters,
        // not two whole listings.
        EXPECT_TRUE(r.out == expected)
            << "the listing (" << r.out.size() << " bytes) begins [" << r.out.substr(0, 300) << "]";
        EXPECT_EQ(r.err, "");
        EXPECT_NE(hxtest::readFile(trace).find("served by " + second.unixLocation()),
                  std::string::npos);
    }
    /* As from the second alone. */
    EXPECT_EQ(list(second.unixLocation()).out, expected);
}

// Each location keeps its own reason, in the order of the list: a socket file nobody listens on
// refuses the connection, while a missing one is no such socket.
TEST_F(HubFleet, NoServerReachedIs69WithOneLineNamingEach)
{
    hxtest::ScratchDir dir;
    const std::string refusing = dir.file("refusing.sock");
    ASSERT_NO_FATAL_FAILURE(hxtest::makeStaleSocket(refusing));
    const std::string missing = dir.file("missing.sock");
    const hxtest::Result r = list("unix:" + refusing + ",unix:" + missing);
    EXPECT_EQ(r.exitCode, 69);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "hxcli: no server of the hub can be reached: unix:" + refusing +
                         ": connection refused; unix:" + missing + ": no such socket\n");
}

TEST_F(HubFleet, AHubFileWhoseNameHoldsACommaIsNoList)
{
    hxtest::ScratchDir dir;
    const std::string file = dir.file("a,b.db");
    // A copy of the shared hub under a name with a comma; the full listing shows that the name was
    // taken whole.
    hxtest::writeFile(file, hxtest::readFile(hub()));
    const hxtest::Result r = list(file);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out == e2e::csv(e2e::serverListing(kSystems)));
}

TEST_F(HubFleet, APostgresqlMultiHostUriIsNotSplit)
{
    /* Nothing listens on port 1 of loopback: libpq is refused by both hosts at once. */
    const std::string uri = "postgresql://127.0.0.1:1,127.0.0.1:2/hub";
    const hxtest::Result r = list(uri, {{"PGCONNECT_TIMEOUT", "5"}});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(uri), std::string::npos) << r.err;
    // The list's own message must be absent, and the URI must appear undivided in the error: the
    // comma is left to libpq, which accepts several hosts in one URI.
    EXPECT_EQ(r.err.find("no server of the hub"), std::string::npos) << r.err;
}

} // namespace
