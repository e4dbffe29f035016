/* listsystems end to end: every flow, every message it ends with, every output format, each
 * on every kind of hub place (a hub file, a PostgreSQL hub: e2e_hubs.h) and every way hxcli
 * reaches it (opened by hxcli itself, served by hxhubd over a Unix socket or over TLS), with
 * the same output byte for byte. */
#include "tests/e2e/e2e_hubs.h"
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>

namespace
{

using e2e::csv;
using hxtest::Result;
using hxtest::System;

const char kHv[] = "00000000800000000000000000000000"; /* the monitoring server's */
const char kWv[] = "00000000000400000000000000000000"; /* standard affinities */
const char kKp[] = "00000000000000000000200000000000";
const char kGx[] = "00000000000000000000000001000000";
const char kGz[] = "00000000000000000000000001000001";
const char kDbOwn[] = "00000000000000000004000000000099"; /* not standard */

/* A hub, a remote server srvA, agents on hostA and hostB, and a subnode agent gx1 with its
 * subnode sub1 under srvA. Listed by name, upper case first. */
const std::vector<System> kSystems = {
    {"HUB", kHv, "HV", "06.30", "LVL=02;BLD=240115", "Y", "HUB",
     "ip.pipe:#10.1.0.1[1918]<NM>hub</NM>"},
    {"srvA", kHv, "HV", "06.30", "LVL=01", "Y", "HUB", "ip.pipe:#10.1.1.1[1918]<NM>hostS</NM>"},
    {"hostA:WV", kWv, "WV", "06.30", "LVL=03;OS=windows", "Y", "srvA",
     "ip.pipe:#10.1.2.3[1918]<NM>hostA</NM>"},
    {"hostA:DB", kDbOwn, "DB", "07.01", "LVL=01", "N", "srvA",
     "ip.pipe:#10.1.2.3[1920]<NM>hostA</NM>"},
    {"hostB:KP", kKp, "KP", "06.20", "level two", "N", "HUB",
     "ip.pipe:#10.1.2.4[1918]<NM>hostB</NM>"},
    {"gx1", kGx, "GX", "06.30", "LVL=02", "Y", "srvA", "ip.pipe:#10.1.2.3[1930]<NM>hostA</NM>"},
    {"sub1", kGz, "GZ", "06.30", "", "Y", "gx1", "ip.pipe:#10.1.2.3[1930]<NM>vm1</NM>"},
};

const std::vector<std::string> kHub = {"HUB", "HV", "06.30.02", "Y"};
const std::vector<std::string> kGx1 = {"gx1", "GX", "06.30.02", "Y"};
const std::vector<std::string> kHostADb = {"hostA:DB", "DB", "07.01.01", "N"};
const std::vector<std::string> kHostAWv = {"hostA:WV", "WV", "06.30.03", "Y"};
const std::vector<std::string> kHostBKp = {"hostB:KP", "KP", "06.20.XX", "N"};
const std::vector<std::string> kSrvA = {"srvA", "HV", "06.30.01", "Y"};
const std::vector<std::string> kSub1 = {"sub1", "GZ", "06.30.00", "Y"};

std::vector<std::string> with(std::vector<std::string> row, const char *verdict)
{
    row.push_back(verdict);
    return row;
}

/* A hub place and the way hxcli reaches it. */
struct HubWay {
    std::string place;
    e2e::Transport transport;
};

void PrintTo(const HubWay &way, std::ostream *out)
{
    *out << way.place << " over " << way.transport;
}

/* Every place over every transport; TLS differs from the Unix socket only in the transport,
 * so a PostgreSQL hub is served over the socket alone. */
std::vector<HubWay> everyHubWay()
{
    std::vector<HubWay> ways;
    for (const std::string &place : e2e::hubPlaceNames())
        for (e2e::Transport transport : e2e::kEveryTransport)
            if (place == "file" || transport != e2e::Transport::kTls)
                ways.push_back({place, transport});
    return ways;
}

/* "file", "file_UnixSocket", "postgres", "postgres_UnixSocket", ... */
std::string wayName(const ::testing::TestParamInfo<HubWay> &info)
{
    if (info.param.transport == e2e::Transport::kEmbedded)
        return info.param.place;
    return info.param.place + "_" + ::testing::PrintToString(info.param.transport);
}

/* Each case once for every hub place and every way hxcli reaches a hub. */
class OverEveryHub : public ::testing::TestWithParam<HubWay>
{
protected:
    void SetUp() override
    {
        place_ = e2e::makeHubPlace(GetParam().place);
        if (!place_)
            GTEST_SKIP() << "this run has no " << GetParam().place << " hubs";
    }

    /* A hub of `systems` with `users` authorised, in this case's place; its location. */
    std::string makeHub(const std::vector<System> &systems, const std::vector<std::string> &users)
    {
        return place_->make(systems, users);
    }

    /* hxcli --hub <the hub at `location`, as this case reaches it> ARGS... */
    Result hxcliOn(const std::string &location, const std::vector<std::string> &args) const
    {
        return e2e::HubAccess(GetParam().transport, location).hxcli(args);
    }

    std::unique_ptr<e2e::HubPlace> place_;
};

class ListSystems : public OverEveryHub
{
protected:
    void SetUp() override
    {
        OverEveryHub::SetUp();
        if (!place_)
            return;
        hub_ = makeHub(kSystems, {hxtest::currentUser()});
        access_ = std::make_unique<e2e::HubAccess>(GetParam().transport, hub_);
    }

    /* hxcli --hub <this hub> --output FORMAT listsystems ARGS... */
    Result list(std::vector<std::string> args, const char *format = "csv") const
    {
        std::vector<std::string> all = {"--output", format, "listsystems"};
        all.insert(all.end(), args.begin(), args.end());
        return access_->hxcli(all);
    }

    std::string hub_;
    std::unique_ptr<e2e::HubAccess> access_;
};

INSTANTIATE_TEST_SUITE_P(Hubs, ListSystems, ::testing::ValuesIn(everyHubWay()), wayName);

struct Listed {
    std::vector<std::string> args;
    std::vector<std::vector<std::string>> rows;
};

TEST_P(ListSystems, FlowsThatPrintATable)
{
    const Listed cases[] = {
        {{}, {kHub, kGx1, kHostADb, kHostAWv, kHostBKp, kSrvA, kSub1}},
        {{"-t", "wv", "kp"}, {kHostAWv, kHostBKp}},
        {{"--TYPES", "DB"}, {kHostADb}},
        /* The servers' systems, and through the subnode agent gx1 its subnode sub1. */
        {{"-s", "srvA"}, {kGx1, kHostADb, kHostAWv, kSub1}},
        {{"-s", "srvA", "HUB"}, {kHub, kGx1, kHostADb, kHostAWv, kHostBKp, kSrvA, kSub1}},
        /* Types narrow the first answer only: the widening clause is joined with OR. */
        {{"-t", "wv", "-s", "srvA"}, {kHostAWv}},
        {{"-t", "gx", "-s", "srvA"}, {kGx1, kSub1}},
        /* The systems on the host of a node (gx1 shares hostA; sub1 does not). */
        {{"-n", "hostA:WV"}, {kGx1, kHostADb, kHostAWv}},
        {{"--node", "hostA:WV", "-t", "db"}, {kHostADb}},
        {{"-n", "x", "-N", "hostB:KP"}, {kHostBKp}},
        {{"-t", "wv", "-n"}, {kHostAWv}}, /* a node option without its value is ignored */
        {{"-d"},
         {with(kHub, "Yes"), with(kGx1, "Yes"), with(kHostADb, "No"), with(kHostAWv, "Yes"),
          with(kHostBKp, "Yes"), with(kSrvA, "Yes"), with(kSub1, "Yes")}},
        {{"-ns"}, {kHostADb}},
        {{"--detail", "--nonstandard"}, {with(kHostADb, "No")}},
        {{"-s", "srvA", "-d"},
         {with(kGx1, "Yes"), with(kHostADb, "No"), with(kHostAWv, "Yes"), with(kSub1, "Yes")}},
    };
    for (const Listed &tc : cases) {
        const Result r = list(tc.args);
        const std::string label = ::testing::PrintToString(tc.args);
        EXPECT_EQ(r.exitCode, 0) << label << r.err;
        EXPECT_EQ(r.out, csv(tc.rows)) << label;
        EXPECT_EQ(r.err, "") << label;
    }
}

struct Ended {
    std::vector<std::string> args;
    int exitCode;
    const char *message; /* the whole of standard error */
};

TEST_P(ListSystems, FlowsThatEndWithAMessage)
{
    const Ended cases[] = {
        {{"-t", "zz"}, 0, "002I: No managed systems were found for the product types: ZZ\n"},
        {{"-t", "zz", "yy", "-s", "srvA"},
         0,
         "005I: No managed systems were found for the product types ZZ, YY on the servers srvA.\n"},
        {{"-n", "hostA:WV", "-t", "kp"},
         0,
         "002I: No managed systems were found for the product types: KP\n"},
        {{"-s", "srvA", "srvX"},
         6,
         "006E: The server 'srvX' does not connect to this hub: no managed system reports "
         "through it.\n"},
        {{"-s", "SRVA"},
         6,
         "006E: The server 'SRVA' does not connect to this hub: no managed system reports "
         "through it.\n"},
        {{"-n", "hostA:WV", "-s", "srvA"},
         6,
         "003E: A node (-n) and servers (-s) cannot be given together; give one or the other.\n"},
        {{"-n", "nosuch"},
         8,
         "004E: No host name could be found for the node 'nosuch': the hub knows no "
         "operating-system agent of that name, or its address names no host.\n"},
        /* Only operating-system agents give a node's host. */
        {{"-n", "hostA:DB"},
         8,
         "004E: No host name could be found for the node 'hostA:DB': the hub knows no "
         "operating-system agent of that name, or its address names no host.\n"},
    };
    for (const Ended &tc : cases) {
        const Result r = list(tc.args);
        const std::string label = ::testing::PrintToString(tc.args);
        EXPECT_EQ(r.exitCode, tc.exitCode) << label;
        /* Nothing found: the CSV listing is its header line. */
        EXPECT_EQ(r.out, tc.exitCode == 0 ? csv({}) : "") << label;
        EXPECT_EQ(r.err, tc.message) << label;
    }
}

TEST_P(ListSystems, NothingNonStandardShowsTheNothingFoundMessage)
{
    const std::string path = makeHub({kSystems[0], kSystems[2]}, {hxtest::currentUser()});
    const Result r = hxcliOn(path, {"listsystems", "-ns"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "002I: No managed systems were found for the product types:\n");
}

TEST_P(ListSystems, UnauthorisedUserIsRefusedBeforeAnyFlow)
{
    const std::string path = makeHub(kSystems, {"someone-else", hxtest::currentUser() + "x"});
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"-n", "hostA:WV", "-s", "srvA"}, {"-s", "srvX"}}) {
        std::vector<std::string> all = {"listsystems"};
        all.insert(all.end(), args.begin(), args.end());
        const Result r = hxcliOn(path, all);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        const std::string k001E = "001E: You are not authorised to use this hub. Ask its "
                                  "administrator to add your user name to the hub's authorised "
                                  "users.\n";
        EXPECT_EQ(r.err.compare(0, k001E.size(), k001E), 0) << r.err;
        /* Then hxcli's line, naming who was refused (the user, or over TLS the name of the
         * client certificate, which the tests give the user's name), and where. */
        const std::string line = r.err.substr(std::min(k001E.size(), r.err.size()));
        EXPECT_EQ(line.rfind("hxcli: ", 0), 0u) << r.err;
        EXPECT_NE(line.find(" [" + hxtest::currentUser() + "] is not authorised on hub ["),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    }
}

const char k099E[] = "099E: The request to the hub failed or its answer could not be used. "
                     "Run the command again with HX_TRACE=error to see why.\n";

/* A hub file's own ways to be unusable. */
TEST_P(ListSystems, EmptyHubAndUnusableTablesEndWith099E)
{
    if (GetParam().place != "file")
        GTEST_SKIP() << "the damage is done to a hub file";
    hxtest::ScratchDir dir;
    const std::string empty = dir.path() + "/empty.db";
    hxtest::makeHub(empty, {}, {hxtest::currentUser()});
    Result r = hxcliOn(empty, {"listsystems"});
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, k099E);

    /* A hub whose tables open but whose rows cannot be read: the request itself fails. */
    const std::string damaged = dir.path() + "/damaged.db";
    std::vector<System> many(400, kSystems[2]);
    hxtest::makeHub(damaged, many, {hxtest::currentUser()});
    {
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(8) * 4096); /* a page of INODESTS rows, past the tables' roots */
        file << std::string(4096, '\xa5');
    }
    r = hxcliOn(damaged, {"listsystems"});
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, k099E);
}

TEST_P(ListSystems, TableFormatIsAligned)
{
    const Result r = list({"-t", "wv", "kp", "-d"}, "table");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Managed System Name  Product  Version   Online  Standard Affinity\n"
                     "-------------------  -------  --------  ------  -----------------\n"
                     "hostA:WV             WV       06.30.03  Y       Yes\n"
                     "hostB:KP             KP       06.20.XX  N       Yes\n");
    EXPECT_EQ(access_->hxcli({"listsystems", "-t", "wv"}).out,
              "Managed System Name  Product  Version   Online\n"
              "-------------------  -------  --------  ------\n"
              "hostA:WV             WV       06.30.03  Y\n");
}

TEST_P(ListSystems, JsonFormat)
{
    const Result r = list({"-t", "wv", "db", "-d"}, "json");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "[\n"
                     "  {\"name\": \"hostA:DB\", \"product\": \"DB\", \"version\": \"07.01.01\", "
                     "\"online\": false, \"standardAffinity\": false},\n"
                     "  {\"name\": \"hostA:WV\", \"product\": \"WV\", \"version\": \"06.30.03\", "
                     "\"online\": true, \"standardAffinity\": true}\n"
                     "]\n");
}

using ListSystemsData = OverEveryHub;

INSTANTIATE_TEST_SUITE_P(Hubs, ListSystemsData, ::testing::ValuesIn(everyHubWay()), wayName);

TEST_P(ListSystemsData, AwkwardValuesArriveIntact)
{
    const std::string longNode(3000, 'n');
    const std::string longVersion(600, '9');
    const std::vector<System> systems = {
        {"<a&b>\"q\"'s", kWv, "WV", "1,2", "LVL=01", "Y", "it's <srv>&co", "<NM>h&l</NM>"},
        {longNode.c_str(), kWv, "WV", longVersion.c_str(), "LVL=02", "N", "it's <srv>&co", ""},
        {"", "", "", "", "", "", "it's <srv>&co", ""},
        {"]]><x/>&amp;", kWv, "KP", "06", "LVL=04", "Y", "other", "<NM>h&l</NM>"},
    };
    const std::string path = makeHub(systems, {hxtest::currentUser()});
    const e2e::HubAccess access(GetParam().transport, path);
    const auto list = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"--output", "csv", "listsystems"};
        all.insert(all.end(), args.begin(), args.end());
        return access.hxcli(all);
    };
    const std::vector<std::string> empty = {"", "", ".XX", ""};
    const std::vector<std::string> special = {"<a&b>\"q\"'s", "WV", "1,2.01", "Y"};
    const std::vector<std::string> cdata = {"]]><x/>&amp;", "KP", "06.04", "Y"};
    const std::vector<std::string> longRow = {longNode, "WV", longVersion + ".02", "N"};

    const Listed cases[] = {
        {{}, {empty, special, cdata, longRow}},
        /* A server name with a quote and XML characters, validated and matched as typed. */
        {{"-s", "it's <srv>&co"}, {empty, special, longRow}},
        /* A host name with an XML character, found through a node whose name has more. */
        {{"-n", "<a&b>\"q\"'s"}, {special, cdata}},
    };
    for (const Listed &tc : cases) {
        const Result r = list(tc.args);
        EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(tc.args) << r.err;
        EXPECT_EQ(r.out, csv(tc.rows)) << ::testing::PrintToString(tc.args);
        EXPECT_EQ(r.err, "");
    }
    const Result table = access.hxcli({"listsystems", "-t", "wv"});
    EXPECT_NE(table.out.find(longNode + "  WV       " + longVersion + ".02"), std::string::npos);
}

TEST_P(ListSystemsData, NullColumnsCountAsEmpty)
{
    const std::string path =
        makeHub({{"n1", nullptr, "WV", nullptr, nullptr, nullptr, "HUB", nullptr}},
                {hxtest::currentUser()});
    const Result r = hxcliOn(path, {"--output", "csv", "listsystems", "-d"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, csv({{"n1", "WV", ".XX", "", "No"}}));
}

} // namespace
