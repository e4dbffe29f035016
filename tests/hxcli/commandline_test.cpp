/*
 * Checks how the words after the command are split between the command and the host, using the
 * listsystems command as the example. checkCommandLine walks the words by the command's own option
 * table, so whether a word is an option or a value depends on what stands before it. It either
 * sorts them all, asks for help, or refuses the line with a message. The last test covers
 * listingColumns, which derives the listing's columns from the same arguments.
 */
#include "platform/hxcli/hxclicommandline.h"
#include "tests/hxcli/listsystemscommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using hxtest::listsystems;

using Words = std::vector<std::string>;

/* checkCommandLine on `args`; the sorted arguments come back as words. */
struct Checked {
    hx::Status status;
    Words command;
    Words host;
    bool help = false;
};

Checked check(Words args)
{
    // Holds the arguments alone, with no program name or command in front, unlike the argv of
    // parseCliOptions.
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    hx::CommandLine line;
    Checked out;
    out.status = hx::checkCommandLine(listsystems(), argv, line);
    // Copied into strings of the result's own, as args ends with this call.
    out.command.assign(line.commandArguments.begin(), line.commandArguments.end());
    out.host.assign(line.hostArguments.begin(), line.hostArguments.end());
    out.help = line.help;
    return out;
}

TEST(CommandLineCheck, AcceptedLinesAreSortedIntoTheCommandsAndTheHosts)
{
    // The option before a word decides where it goes. -n takes the next word whatever it looks
    // like, so in "-n --hub -d" the --hub is a node value and stays with the command. Likewise
    // --hub takes -t as its value, and both go to the host. -t takes several values but stops at
    // the next option, and may have none.
    const struct {
        Words line;
        Words command;
        Words host;
    } cases[] = {
        {{}, {}, {}},
        {{"-t", "wv", "yb", "-d", "-ns"}, {"-t", "wv", "yb", "-d", "-ns"}, {}},
        {{"-t", "-d"}, {"-t", "-d"}, {}},
        {{"-s", "a", "-t"}, {"-s", "a", "-t"}, {}},
        {{"-n"}, {"-n"}, {}},
        {{"-n", "-hub"}, {"-n", "-hub"}, {}},
        {{"-n", "--hub", "-d"}, {"-n", "--hub", "-d"}, {}},
        {{"-n", "-n", "x"}, {"-n", "-n", "x"}, {}},
        {{"-t", "a", "-T", "b", "--Type", "c"}, {"-t", "a", "-T", "b", "--Type", "c"}, {}},
        {{"-t", ""}, {"-t", ""}, {}},
        {{"-t", "wv", "yb", "--output", "csv", "--no-headers", "-d"},
         {"-t", "wv", "yb", "-d"},
         {"--output", "csv", "--no-headers"}},
        {{"--hub", "-t", "--hub=x"}, {}, {"--hub", "-t", "--hub=x"}},
        /* a value missing at the end is for the host option parser to report */
        {{"-d", "--output"}, {"-d"}, {"--output"}},
    };
    for (const auto &tc : cases) {
        const std::string label = ::testing::PrintToString(tc.line);
        const Checked c = check(tc.line);
        ASSERT_TRUE(c.status.ok()) << label << ": " << c.status.message();
        // Both lists keep the order of the line, so "-t wv yb --output csv --no-headers -d" leaves
        // "-t wv yb -d" for the command.
        EXPECT_EQ(c.command, tc.command) << label;
        EXPECT_EQ(c.host, tc.host) << label;
        EXPECT_FALSE(c.help) << label;
    }
}

TEST(CommandLineCheck, HelpStopsTheCheckUnlessItIsANodeValue)
{
    EXPECT_TRUE(check({"--help"}).help);
    EXPECT_TRUE(check({"-t", "wv", "-h", "--bogus"}).help);
    // Help wins even over an unknown option that stands before it, so a refusal cannot be final
    // until the rest of the line has been searched for help.
    EXPECT_TRUE(check({"--bogus", "-h"}).help);
    // Here -h is the value of -n, so it is passed on as a node name and asks for nothing.
    const Checked node = check({"-n", "-h"});
    EXPECT_TRUE(node.status.ok());
    EXPECT_FALSE(node.help);
    EXPECT_EQ(node.command, (Words{"-n", "-h"}));
}

TEST(CommandLineCheck, RefusalsNameTheFirstArgumentRefused)
{
    // With two bad words the first is named: "-x -y" reports -x. -n takes one value only, so b is
    // left over in "-n a b". A host option ends the values of -t, so the b after --no-headers
    // belongs to nothing.
    const struct {
        Words line;
        const char *message;
    } cases[] = {
        {{"-x", "-y"}, "unknown option '-x'"},
        {{"-d", "--types=wv,yb"}, "unknown option '--types=wv,yb' (did you mean '--types wv,yb'?)"},
        {{"-ns=1"}, "unknown option '-ns=1' (-ns takes no value)"},
        {{"--nonstandart"}, "unknown option '--nonstandart' (did you mean '--nonstandard'?)"},
        {{"--hbu", "x"}, "unknown option '--hbu' (did you mean '--hub'?)"},
        {{"-n", "a", "b", "-x"}, "unexpected argument 'b': no option takes it as a value"},
        {{"node", "x"},
         "unexpected argument 'node': no option takes it as a value (did you mean '-n'?)"},
        {{"-t", "a", "--no-headers", "b"},
         "unexpected argument 'b': no option takes it as a value"},
        {{""}, "unexpected argument '': no option takes it as a value"},
    };
    for (const auto &tc : cases) {
        const Checked c = check(tc.line);
        EXPECT_FALSE(c.status.ok()) << ::testing::PrintToString(tc.line);
        // The whole message is compared, including whether a suggestion is made and which one.
        EXPECT_EQ(c.status.message(), tc.message);
    }
}

TEST(CommandLineCheck, ListingColumnsFollowTheOptionsThatAddThem)
{
    // Either spelling of the detail option, -d or --detail, adds 014U at the end; the other
    // options leave the four columns as they are.
    const Words four = {"001U", "002U", "003U", "008U"};
    const Words five = {"001U", "002U", "003U", "008U", "014U"};
    const struct {
        Words arguments;
        Words columns;
    } cases[] = {
        {{}, four},           {{"-t", "wv", "-ns"}, four},
        {{"-D"}, four}, /* not -d: the module compares it exactly */
        {{"-d"}, five},       {{"-t", "wv", "--detail"}, five},
        {{"-n", "-d"}, five}, /* the module sets the flag wherever the spelling stands */
    };
    for (const auto &tc : cases) {
        // Copied because the table is const while listingColumns takes pointers to writable
        // characters.
        Words arguments = tc.arguments;
        std::vector<char *> argv;
        for (std::string &arg : arguments)
            argv.push_back(arg.data());
        EXPECT_EQ(hx::listingColumns(listsystems(), argv), tc.columns)
            << ::testing::PrintToString(tc.arguments);
    }
}

} // namespace
