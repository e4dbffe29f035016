/* A hub that lacks the indexes hxhub makes (one made by other tools) lists as any other, and
 * a listing that looks systems up in it says so once, on standard error (hxhubd: in its log),
 * naming `hxhub create HUB`; once that has run, nothing more is said. On every kind of hub
 * place (e2e_hubs.h). */
#include "tests/e2e/e2e_hubs.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/hubdaemon.h"
#include "tests/support/pgdatabase.h"

#include <gtest/gtest.h>

#ifdef HXHUB_PATH

namespace
{

using hxtest::Result;
using hxtest::System;

const std::vector<System> kSystems = {
    {"HUB", "", "HV", "06.30", "", "Y", "HUB", "ip.pipe:#10.1.0.1[1918]<NM>hub</NM>"},
    {"srvA", "", "HV", "06.30", "", "Y", "HUB", "ip.pipe:#10.1.1.1[1918]<NM>hostS</NM>"},
    {"srvB", "", "HV", "06.30", "", "Y", "HUB", "ip.pipe:#10.1.1.2[1918]<NM>hostT</NM>"},
    {"hostA:WV", "", "WV", "06.30", "", "Y", "srvA", "ip.pipe:#10.1.2.3[1918]<NM>hostA</NM>"},
    {"hostB:WV", "", "WV", "06.30", "", "N", "srvB", "ip.pipe:#10.1.2.4[1918]<NM>hostB</NM>"},
};

/* Drops the index by THRUNODE of the hub at `location`, as a hub made without it. */
void dropThrunodeIndex(const std::string &place, const std::string &location)
{
    if (place == "file") {
        hxtest::execSql(location, "DROP INDEX INODESTS_THRUNODE");
        return;
    }
    const std::string database = location.substr(location.rfind('/') + 1);
    hxtest::pgRun(hxtest::pgClusterDir(), database.substr(0, database.find('?')),
                  "DROP INDEX \"INODESTS_THRUNODE\"");
}

std::size_t count(const std::string &text, const std::string &part)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

std::string note(const char *program, const std::string &hub)
{
    return std::string(program) + ": note: hub " + hub +
           " has no index on INODESTS.THRUNODE, so each look-up by it reads the whole table; "
           "hxhub create " +
           hub + " adds the hub's indexes\n";
}

class MissingIndexNote : public testing::TestWithParam<std::string>
{
};

TEST_P(MissingIndexNote, IsSaidOnceAndChangesNoListing)
{
    const std::unique_ptr<e2e::HubPlace> place = e2e::makeHubPlace(GetParam());
    if (!place)
        return;
    const std::string hub = place->make(kSystems, {hxtest::currentUser()});
    const std::vector<std::string> servers = {"--hub", hub, "listsystems", "-s", "srvA", "srvB"};
    const std::vector<std::string> plain = {"--hub", hub, "listsystems"};
    const Result indexed = hxtest::hxcli(servers);
    ASSERT_EQ(indexed.exitCode, 0) << indexed.err;
    EXPECT_EQ(indexed.err, "");

    dropThrunodeIndex(GetParam(), hub);
    const Result lacking = hxtest::hxcli(servers);
    EXPECT_EQ(lacking.exitCode, indexed.exitCode);
    EXPECT_EQ(lacking.out, indexed.out);
    EXPECT_EQ(lacking.err, note("hxcli", hub)) << "once, for two servers' look-ups";
    const Result whole = hxtest::hxcli(plain);
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(whole.err, "") << "a listing that looks nothing up needs no index";

    const Result mended = hxtest::run(HXHUB_PATH, {"create", hub});
    ASSERT_EQ(mended.exitCode, 0) << mended.err;
    const Result after = hxtest::hxcli(servers);
    EXPECT_EQ(after.out, indexed.out);
    EXPECT_EQ(after.err, "");
}

INSTANTIATE_TEST_SUITE_P(Hubs, MissingIndexNote, testing::ValuesIn(e2e::hubPlaceNames()),
                         [](const testing::TestParamInfo<std::string> &caseInfo) {
                             return caseInfo.param;
                         });

/* hxhubd says it in its log, once however many connections look systems up; its clients
 * are told nothing of it. */
TEST(MissingIndexNoteOfHxhubd, IsInItsLogOnce)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    {
        hxtest::HubWriter made(hub, hxtest::kBareInodests);
        for (const System &s : kSystems)
            made.add({s.node, s.affinities, s.product, s.version, s.reserved, s.online, s.thrunode,
                      s.hostaddr});
    }
    hxtest::HubDaemon daemon{hxtest::HubDaemon::Options(hub)};
    ASSERT_TRUE(daemon.running());
    for (int i = 0; i < 2; ++i) {
        const Result r =
            hxtest::hxcli({"--hub", daemon.unixLocation(), "listsystems", "-s", "srvA"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(daemon.stop(), 0);
    const std::string log = daemon.log();
    EXPECT_EQ(count(log, note("hxhubd", hub)), 1u) << log;
}

} // namespace

#endif
