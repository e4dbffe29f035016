/* Hostile hubs and arguments of a large size, each measured against a normal listing of the
 * same size run in the same test: within 3 times its wall time and peak memory, plus a
 * constant for start-up. Every figure is printed ("[ figures  ]").
 *
 * Under the sanitizers the programs run several times slower and the hubs are scaled down
 * (kScale); the time bounds stay relative to a reference run under the same build, and
 * memory is not compared there (see expectWithinBounds). Through a
 * memory checker (HX_E2E_WRAPPER) these cases are skipped: they would take far too long. */
#include "tests/e2e/e2e_support.h"
#include "tests/hostile/hostile_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using hostile::HubWriter;
using hostile::Outcome;

#ifdef HX_SANITIZE
constexpr long kScale = 10;
#else
constexpr long kScale = 1;
#endif

const char kWv[] = "00000000000400000000000000000000";
const char kGx[] = "00000000000000000000000001000000";
const char kGz[] = "00000000000000000000000001000001";
const char k099E[] = "099E: The request to the hub failed or its answer could not be used. "
                     "Run the command again with HX_TRACE=error to see why.\n";

class HostileLarge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (hostile::wrapped())
            GTEST_SKIP() << "too large to run through HX_E2E_WRAPPER";
    }
    std::string hubPath(const char *name) const { return dir_.path() + "/" + name; }
    hxtest::ScratchDir dir_;
};

TEST_F(HostileLarge, OneSystemRepeatedAMillionTimes)
{
    const long rows = 1000000 / kScale;
    const std::string repeated = hubPath("repeated.db"), distinct = hubPath("distinct.db");
    {
        HubWriter writer(repeated);
        for (long i = 0; i < rows; ++i)
            writer.add({"hostA:WV", kWv, "WV", "06.30", "LVL=01", "Y", "HUB", "<NM>hostA</NM>"});
    }
    {
        HubWriter writer(distinct);
        for (long i = 0; i < rows; ++i) {
            const std::string node = "host" + std::to_string(1000000 + i) + ":WV";
            writer.add({node, kWv, "WV", "06.30", "LVL=01", "Y", "HUB", "<NM>hostA</NM>"});
        }
    }
    const Outcome reference = hostile::list(distinct, {});
    const Outcome r = hostile::list(repeated, {});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(hostile::lines(r.out), rows + 1);
    EXPECT_EQ(r.out.substr(r.out.size() - 24), "\nhostA:WV,WV,06.30.01,Y\n");
    hostile::expectWithinBounds(r, reference, "one system repeated");
}

TEST_F(HostileLarge, ValuesOfAMebibyteInEveryColumn)
{
    /* Eight rows, each with one column of 1 MiB; the reference holds the same bytes as
     * 8 x 1024 rows of 1 KiB values. */
    const std::size_t mib = std::size_t{1} << 20, kib = 1024;
    const long kibRows = 1024 / kScale;
    const std::string big = hubPath("big.db"), reference = hubPath("reference.db");
    std::vector<std::vector<std::string>> expected;
    {
        HubWriter writer(big);
        for (int column = 0; column < 8; ++column) {
            const std::string value(mib, static_cast<char>('a' + column));
            const std::string node = "n" + std::to_string(column);
            hostile::Row row = {node, kWv, "WV", "06.30", "LVL=01", "Y", "HUB", "<NM>h</NM>"};
            row[static_cast<std::size_t>(column)] = value;
            writer.add(row);
            const auto cell = [&](int c) { return std::string(*row[static_cast<std::size_t>(c)]); };
            expected.push_back({cell(0), cell(2), cell(3) + (column == 4 ? ".XX" : ".01"), cell(5),
                                column == 1 || column == 2 ? "No" : "Yes"});
        }
    }
    {
        HubWriter writer(reference);
        for (int column = 0; column < 8; ++column)
            for (long i = 0; i < kibRows; ++i) {
                std::string value(kib, static_cast<char>('a' + column));
                value.replace(0, 8, std::to_string(10000000 + i));
                const std::string node = "n" + std::to_string(column);
                hostile::Row row = {node, kWv, "WV", "06.30", "LVL=01", "Y", "HUB", "<NM>h</NM>"};
                row[static_cast<std::size_t>(column)] = value;
                writer.add(row);
            }
    }
    std::sort(expected.begin(), expected.end());
    const Outcome ref = hostile::list(reference, {"-d"});
    const Outcome r = hostile::list(big, {"-d"});
    ASSERT_EQ(ref.exitCode, 0) << ref.err;
    EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 200);
    EXPECT_TRUE(r.out == e2e::csv(expected)) << "the values are listed whole";
    hostile::expectWithinBounds(r, ref, "values of 1 MiB");

    const Outcome table = hostile::list(big, {}, "table");
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_EQ(hostile::lines(table.out), 10);
}

TEST_F(HostileLarge, TenThousandSubnodeAgentsUnderOneServer)
{
    /* The widened second query names every agent; the reference lists as many systems
     * with a single query. */
    const long agents = 10000 / kScale;
    const std::string subnodes = hubPath("subnodes.db"), reference = hubPath("reference.db");
    {
        HubWriter writer(subnodes);
        writer.add({"srvA", "", "HV", "06.30", "LVL=01", "Y", "HUB", "<NM>s</NM>"});
        for (long i = 0; i < agents; ++i) {
            const std::string agent = "gx" + std::to_string(100000 + i);
            writer.add({agent, kGx, "GX", "06.30", "LVL=01", "Y", "srvA", "<NM>g</NM>"});
            writer.add({"sub" + std::to_string(100000 + i), kGz, "GZ", "06.30", "", "Y", agent,
                        "<NM>v</NM>"});
        }
    }
    {
        HubWriter writer(reference);
        writer.add({"srvA", "", "HV", "06.30", "LVL=01", "Y", "HUB", "<NM>s</NM>"});
        for (long i = 0; i < 2 * agents; ++i)
            writer.add({"os" + std::to_string(100000 + i), kWv, "WV", "06.30", "LVL=01", "Y",
                        "srvA", "<NM>g</NM>"});
    }
    const Outcome ref = hostile::list(reference, {"-s", "srvA"});
    const Outcome r = hostile::list(subnodes, {"-s", "srvA"});
    ASSERT_EQ(ref.exitCode, 0) << ref.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(hostile::lines(r.out), 2 * agents + 1);
    EXPECT_NE(r.out.find("\nsub" + std::to_string(100000 + agents - 1) + ",GZ,06.30.00,Y\n"),
              std::string::npos);
    hostile::expectWithinBounds(r, ref, "10^4 subnode agents");
}

TEST_F(HostileLarge, AServerListOfAHundredThousandNames)
{
    /* Every server is validated with a request of its own, so the reference is a list of a
     * fiftieth of the size, which still fits the message buffer and gives a listing; the
     * long list stays within the bounds of fifty such runs. Its listing query cannot fit
     * the message buffer: "099E@S" and code 8. */
    const long names = 100000 / kScale, referenceNames = names / 50;
    /* Long enough that the whole list cannot fit at any scale: (" OR THRUNODE = '" + name +
     * "'") times the names passes 1 MiB by a quarter. As short as that allows, since the
     * arguments must pass exec's limit. */
    const std::size_t nameLength = std::max<long>(
        4, (long{5} << 18) / names - static_cast<long>(std::strlen(" OR THRUNODE = ''")));
    const std::string server = "srv" + std::string(nameLength - 3, 'A');
    const std::string hub = hubPath("hub.db");
    {
        HubWriter writer(hub);
        writer.add({server, "", "HV", "06.30", "LVL=01", "Y", "HUB", "<NM>s</NM>"});
        writer.add({"a:WV", kWv, "WV", "06.30", "LVL=01", "Y", server, "<NM>a</NM>"});
    }
    std::vector<std::string> args = {"-s"};
    args.insert(args.end(), static_cast<std::size_t>(referenceNames), server);
    const Outcome ref = hostile::list(hub, args);
    ASSERT_EQ(ref.exitCode, 0) << ref.err;
    EXPECT_EQ(ref.out, e2e::csv({{"a:WV", "WV", "06.30.01", "Y"}}));

    args.insert(args.end(), static_cast<std::size_t>(names - referenceNames), server);
    const Outcome r = hostile::list(hub, args);
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, k099E);
    Outcome fifty = ref;
    fifty.seconds *= 50;
    hostile::expectWithinBounds(r, fifty, "10^5 server names (reference: 50 runs of a fiftieth)");

    /* An unknown name first: no other name is validated. */
    args[1] = "srvX";
    const Outcome first = hostile::list(hub, args);
    EXPECT_EQ(first.exitCode, 6);
    EXPECT_EQ(first.err, "006E: The server 'srvX' does not connect to this hub: no managed system "
                         "reports through it.\n");
    hostile::expectWithinBounds(first, ref, "10^5 server names, the first unknown");
}

} // namespace
