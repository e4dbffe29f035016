// The allocation-failure sweep over the main paths of the listing command. Values are
// longer than the text type's inline capacity where that makes the module allocate.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fakehost.h"
#include "tests/vrxcli/sweep/sweep.h"

namespace
{

using sweep::Path;
using sweep::Run;

const char kServerAffinity[] = "00000000800000000000000000000000";
// Affinities longer than the 32 characters that classify them.
const char kAffinityLz[] = "0000000000000000000000000000LZ00:extra-text";
const char kAffinityWv[] = "000000000000000000000000000000WV:extra-text";
// Exactly 32 characters, without the extra text of the two above. knownAffinities() enters no type
// for it.
const char kAffinityGz[] = "00000000000000000000000000GZ0000";
const char kReserved[] = "LVL=02;BLD=240115;OS=linux;ARCH=x86_64;DATE=20240115";
const char kServerA[] = "remote-monitoring-server-alpha";
const char kServerB[] = "remote-monitoring-server-beta";

// One answer row in the listing's column order.
std::vector<std::string> row(const std::string &node, const std::string &affinity,
                             const std::string &product, const std::string &reserved)
{
    // The version and the last column are the same in each row; the callers vary the other four.
    return {node, affinity, product, "06.30.00", reserved, "Y"};
}

// Standard, non-standard, subnode and monitoring-server rows.
std::string listing()
{
    // The reserved texts cover several keys, a single key, a text without keys and an empty one.
    return fakehost::rows({
        row("managed-system-number-one:LZ", kAffinityLz, "LZ", kReserved),
        row("windows-host-with-a-long-name:NT", kAffinityWv, "WV", "LVL=01"),
        row("subnode-of-the-agent-gamma:GZ", kAffinityGz, "GZ", "not a reserved field"),
        row("hub-monitoring-server", kServerAffinity, "HV", ""),
    });
}

// The first answer of a server-scoped listing: two subnode parent agents among the rows.
std::string agentsListing()
{
    // A row of another product stands between the two parents, so they are not neighbours in the
    // answer.
    return fakehost::rows({
        row("subnode-parent-agent-number-one", kAffinityGz, "GX", kReserved),
        row("managed-system-number-one:LZ", kAffinityLz, "LZ", kReserved),
        row("subnode-parent-agent-number-two", kAffinityGz, "GX", "LVL=03"),
    });
}

// A server name of 400 characters.
std::string longName(char letter)
{
    // The prefix has 14 characters, and 14 + 386 = 400. Different letters give names that differ
    // only after the prefix.
    return "remote-server-" + std::string(386, letter);
}

// The key is the whole affinity, extra text included. The server and GZ affinities get no entry
// here.
void knownAffinities()
{
    fakehost::state().twoDigitTypes[kAffinityLz] = "LZ";
    fakehost::state().twoDigitTypes[kAffinityWv] = "KP"; // not the row's own product
}

// Builds a path around one listsystems call. `kept` and `results` stay null, so both read as empty
// in the comparisons, and each path made here shares the same out-of-memory end: code 8, the
// message reference, completion 'Y' and query ready 'N'.
Path entry(const std::string &name, const std::vector<std::string> &args,
           const std::vector<std::string> &answers)
{
    Path path;
    path.name = name;
    path.outOfMemory = {8, "099E@S", 'Y', 'N'};
    // Captures copies, because the path outlives the arguments of entry() and prepare runs again
    // for each warm-up and measured run.
    path.prepare = [args, answers](Run &run) {
        for (const std::string &a : answers)
            fakehost::answer(a);
        knownAffinities();
        // The argument vector is built before the allocator is armed, so its allocations are not
        // part of the sweep. Run owns it for the length of the call.
        run.argv.reset(new clitest::Argv(args));
    };
    // Runs while the allocator is armed, so it just passes on what prepare left in `run`.
    path.call = [](Run &run) {
        run.rc =
            run.module.listsystems(run.argv->argc(), run.argv->argv(), run.msgBuf(), nullptr, 0,
                                   &run.context, &run.completion, &run.queryReady, &run.handle);
    };
    return path;
}

std::vector<Path> paths()
{
    // The paths with -s list this answer once for each server named, ahead of the listing answers:
    // two servers, two copies.
    const std::string valid = fakehost::rows({{"a-system-behind-the-server"}});
    const std::string hostaddr =
        "ip.pipe:#10.0.0.1[1918]<NM>host-of-the-node-epsilon</NM><IP>10.0.0.1</IP>";
    // Answers are queued in the order written, so a path whose command sends its queries in
    // another order needs its list rearranged. "servers with subnodes" has two listing answers,
    // the first of them with the parent agents.
    return {
        entry("plain", {}, {listing()}),
        entry("detail", {"-d"}, {listing()}),
        entry("nonstandard", {"-ns"}, {listing()}),
        entry("detail and nonstandard", {"--detail", "--nonstandard"}, {listing()}),
        entry("types", {"-t", "lz", "wv", "managed-product-type-name"}, {listing()}),
        entry("types, nothing found", {"-t", "lz", "wv", "managed-product-type-name"},
              {fakehost::rows({})}),
        entry("servers with subnodes", {"-s", kServerA, kServerB},
              {valid, valid, agentsListing(), listing()}),
        entry("servers without subnodes, detail", {"-d", "-s", kServerA}, {valid, listing()}),
        entry("types and servers, nothing found", {"-t", "lz", "-s", kServerA, kServerB},
              {valid, valid, fakehost::rows({})}),
        // Queries, and so trace lines, longer than the trace facility's line buffers.
        entry("servers with long names", {"-s", longName('a'), longName('b'), longName('c')},
              {valid, valid, valid, listing()}),
        entry("node", {"-n", "node-of-the-host-epsilon", "-t", "wv"},
              {fakehost::child("host-of-the-node-epsilon"), listing()}),
        entry("node, host name from the rows, nonstandard", {"-ns", "-n", "node-epsilon"},
              {fakehost::noChild(0, fakehost::rows({{hostaddr}})), listing()}),
    };
}

class ListsystemsSweep : public testing::TestWithParam<Path>
{
};

TEST_P(ListsystemsSweep, EveryFailingAllocationEndsCleanly)
{
    // The expectations are made inside sweepPath(), so the returned count is not needed here.
    sweep::sweepPath(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Paths, ListsystemsSweep, testing::ValuesIn(paths()),
                         [](const testing::TestParamInfo<Path> &caseInfo) {
                             return sweep::testName(caseInfo.param);
                         });

} // namespace
