/* What hxcli writes for scripts: empty listings for nothing found, --no-headers, JSON
 * booleans, table alignment by display width, and the end of a listing that cannot be
 * written. */
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{

using hxtest::Result;
using hxtest::Stdout;

const char kWv[] = "00000000000400000000000000000000"; /* WV's standard affinity */
// Differs from kWv, so a WV system with this affinity is listed as "No" or false under standard
// affinity, and -ns selects it.
const char kOther[] = "00000000000000000000000000000099";

// The three rows cover the three outcomes of the online column: "Y", "N" and a value that is
// neither. Only hostB has a non-standard affinity. The expected versions join the fourth and fifth
// values, so "06.30" with "LVL=03" is listed as 06.30.03.
const std::vector<hxtest::System> kSystems = {
    {"hostA:WV", kWv, "WV", "06.30", "LVL=03", "Y", "HUB", "<NM>hostA</NM>"},
    {"hostB:WV", kOther, "WV", "06.30", "LVL=01", "N", "HUB", "<NM>hostB</NM>"},
    {"hostC:WV", kWv, "WV", "06.30", "LVL=02", "maybe", "HUB", "<NM>hostC</NM>"},
};

// The type comes back in upper case: the tests pass "zz" and the message says ZZ.
const char k002I[] = "002I: No managed systems were found for the product types: ZZ\n";
const char k099E[] = "099E: The request to the hub failed or its answer could not be used. "
                     "Run the command again with HX_TRACE=error to see why.\n";

// Every test gets a new fixture object, so each one runs against its own freshly written hub file.
class Output : public ::testing::Test
{
protected:
    void SetUp() override { hxtest::makeHub(hub_, kSystems, {hxtest::currentUser()}); }

    /* hxcli --hub HUB listsystems ARGS... */
    Result list(std::vector<std::string> args, Stdout out = Stdout::File,
                const std::string &hub = "") const
    {
        // args is a copy, so the caller's list stays as it was. The global option goes before the
        // subcommand, and an empty hub selects the fixture's own.
        args.insert(args.begin(), {"--hub", hub.empty() ? hub_ : hub, "listsystems"});
        return hxtest::hxcli(args, {}, out);
    }

    hxtest::ScratchDir dir_;
    // Initialized from dir_, so it must stay declared after it: members are constructed in
    // declaration order.
    const std::string hub_ = dir_.file("hub.db");
};

TEST_F(Output, NothingFoundIsAnEmptyListingForScripts)
{
    // With no rows, the table prints nothing at all, CSV keeps its heading unless --no-headers is
    // given, and JSON is an empty array whatever the other options.
    const struct {
        std::vector<std::string> args;
        const char *out;
    } cases[] = {
        {{"-t", "zz"}, ""},
        {{"-t", "zz", "--output", "csv"}, "Managed System Name,Product,Version,Online\n"},
        {{"-t", "zz", "--output", "csv", "-d"},
         "Managed System Name,Product,Version,Online,Standard Affinity\n"},
        {{"-t", "zz", "--output", "csv", "--no-headers"}, ""},
        {{"-t", "zz", "--output", "json"}, "[]\n"},
        {{"-t", "zz", "--output", "json", "-d", "--no-headers"}, "[]\n"},
    };
    for (const auto &tc : cases) {
        const std::string label = ::testing::PrintToString(tc.args);
        const Result r = list(tc.args);
        EXPECT_EQ(r.exitCode, 0) << label;
        EXPECT_EQ(r.out, tc.out) << label;
        // The message goes to standard error, so a script that parses standard output sees only
        // the empty listing.
        EXPECT_EQ(r.err, k002I) << label;
    }
}

TEST_F(Output, AnEmptyHubWithoutATypeFilterStaysAFailure)
{
    const std::string empty = dir_.file("empty.db");
    hxtest::makeHub(empty, {}, {hxtest::currentUser()});
    for (const char *format : {"table", "csv", "json"}) {
        // Unlike a type filter that matches nothing, this gives no listing in any format: JSON has
        // no "[]" and CSV no heading.
        const Result r = list({"--output", format}, Stdout::File, empty);
        EXPECT_EQ(r.exitCode, 8) << format;
        EXPECT_EQ(r.out, "") << format;
        EXPECT_EQ(r.err, k099E) << format;
    }
}

TEST_F(Output, NoHeadersLeavesOutTheHeadingLine)
{
    // Two spaces separate the columns, and the last one is not padded. The table shows "maybe" as
    // the hub holds it.
    EXPECT_EQ(list({"--no-headers"}).out, "hostA:WV  WV  06.30.03  Y\n"
                                          "hostB:WV  WV  06.30.01  N\n"
                                          "hostC:WV  WV  06.30.02  maybe\n");
    // -ns leaves only hostB, and -d adds the fifth column, its "No".
    EXPECT_EQ(list({"--output", "csv", "--no-headers", "-ns", "-d"}).out,
              "hostB:WV,WV,06.30.01,N,No\n");
}

TEST_F(Output, JsonWritesVerdictsAsBooleans)
{
    const Result r = list({"--output", "json", "-d"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // "Y" becomes true and "N" false; "maybe" is neither and becomes null, so a reader must expect
    // three values for online.
    EXPECT_EQ(r.out, "[\n"
                     "  {\"name\": \"hostA:WV\", \"product\": \"WV\", \"version\": \"06.30.03\", "
                     "\"online\": true, \"standardAffinity\": true},\n"
                     "  {\"name\": \"hostB:WV\", \"product\": \"WV\", \"version\": \"06.30.01\", "
                     "\"online\": false, \"standardAffinity\": false},\n"
                     "  {\"name\": \"hostC:WV\", \"product\": \"WV\", \"version\": \"06.30.02\", "
                     "\"online\": null, \"standardAffinity\": true}\n"
                     "]\n");
}

TEST(OutputWidth, TableColumnsAlignByDisplayWidth)
{
    /* East Asian wide characters and emoji take two columns, a combining accent none. */
    const std::vector<hxtest::System> systems = {
        {"\xe3\x83\x9b\xe3\x82\xb9\xe3\x83\x88:WV", kWv, "WV", "06.30", "LVL=01", "Y", "HUB", ""},
        {"\xf0\x9f\x9a\x80\xf0\x9f\x98\x80:WV", kWv, "WV", "06.30", "LVL=01", "Y", "HUB", ""},
        {"cafe\xcc\x81:WV", kWv, "WV", "06.30", "LVL=01", "N", "HUB", ""},
    };
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("wide.db");
    hxtest::makeHub(hub, systems, {hxtest::currentUser()});
    const Result r = hxtest::hxcli({"--hub", hub, "listsystems", "--no-headers"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The names take 7, 9 and 7 columns, though they are 9, 12 and 11 bytes long. Padding to the
    // widest plus two spaces gives 4, 2 and 4 spaces. The rows come in byte order of the names
    // (0x63, 0xe3, 0xf0), not in the order they were added.
    EXPECT_EQ(r.out, "cafe\xcc\x81:WV    WV  06.30.01  N\n"
                     "\xe3\x83\x9b\xe3\x82\xb9\xe3\x83\x88:WV  WV  06.30.01  Y\n"
                     "\xf0\x9f\x9a\x80\xf0\x9f\x98\x80:WV    WV  06.30.01  Y\n");
}

// One command line whose output cannot be written, with the exact standard error text expected
// from it.
struct FailedWrite {
    std::vector<std::string> args; /* after --hub HUB */
    Stdout out;
    int exitCode;
    std::string err;
};

TEST_F(Output, AFailedWriteEndsWith74AndTheSystemsReason)
{
    const std::string full = "No space left on device";
    // A listing and the help text fail with different messages but the same exit code. Where
    // SIGPIPE is ignored, the write fails with an error instead of ending the process, so hxcli
    // still returns its own code.
    const FailedWrite cases[] = {
        {{"listsystems"}, Stdout::Full, 74, "hxcli: cannot write the listing: " + full + "\n"},
        {{"listsystems", "--output", "json"},
         Stdout::Closed,
         74,
         "hxcli: cannot write the listing: Bad file descriptor\n"},
        /* nothing found: the message, then the empty listing that could not be written */
        {{"listsystems", "-t", "zz", "--output", "json"},
         Stdout::Full,
         74,
         std::string(k002I) + "hxcli: cannot write the listing: " + full + "\n"},
        /* a broken pipe ends quietly */
        {{"listsystems", "--output", "csv"}, Stdout::BrokenPipeSigpipeIgnored, 74, ""},
        {{"--help"}, Stdout::Full, 74, "hxcli: cannot write to standard output: " + full + "\n"},
        {{"listsystems", "--help"},
         Stdout::Full,
         74,
         "hxcli: cannot write to standard output: " + full + "\n"},
        {{"--version"}, Stdout::BrokenPipeSigpipeIgnored, 74, ""},
    };
    for (const FailedWrite &tc : cases) {
        const std::string label = ::testing::PrintToString(tc.args);
        /* A memory checker's log takes the free descriptor 1 before hxcli starts. */
        if (tc.out == Stdout::Closed && !hxtest::wrapperWords().empty())
            continue;
        // Built here rather than through list(), which would put listsystems in front of --help
        // and --version too.
        std::vector<std::string> args = {"--hub", hub_};
        args.insert(args.end(), tc.args.begin(), tc.args.end());
        const Result r = hxtest::hxcli(args, {}, tc.out);
        EXPECT_EQ(r.exitCode, tc.exitCode) << label;
        EXPECT_EQ(r.err, tc.err) << label;
    }

    /* With SIGPIPE at its default the system ends hxcli, as it does any program in a pipe. */
    const Result r = list({}, Stdout::BrokenPipe);
    // The process ends by the signal, so the test checks that instead of an exit code.
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
}

} // namespace
