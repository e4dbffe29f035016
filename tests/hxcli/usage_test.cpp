/*
 * Compares the help that hxcli prints with the tables of commands, options and listing formats,
 * and pins a few parts of its layout literally. Most checks look for a newline, an indent and a
 * name, which finds the line that starts with that name and not a mention elsewhere. The position
 * found is where the search for the description begins, so a description printed before its name
 * does not count. Option and format descriptions are matched by their first word only, so the rest
 * may be wrapped freely.
 */
#include "platform/hxcli/hxcliusage.h"

#include "platform/hostsvc/hxlisting.h"
#include "platform/hxcli/hxclicommands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

/* The first word of `text`. */
std::string firstWord(const char *text)
{
    // Reading with >> skips leading blanks and stops at the next one. A text without words gives
    // an empty string, which is found in every text.
    std::istringstream words(text);
    std::string word;
    words >> word;
    return word;
}

TEST(Usage, ShowsEveryFormatCommandAndOptionOfTheTables)
{
    const std::string usage = hx::usageText();
    for (const hx::ListingFormat &format : hx::listingFormats())
        EXPECT_TRUE(
            contains(usage, std::string(format.name) + " (" + firstWord(format.description)))
            << format.name;
    for (const hx::CommandInfo &command : hx::commands()) {
        // The " [" after the name keeps a command from being found in the line of a longer name
        // that begins the same way.
        const std::size_t synopsis = usage.find(std::string("\n  ") + command.name + " [");
        // A search that starts at npos finds nothing, so the test stops here rather than blame the
        // summary.
        ASSERT_NE(synopsis, std::string::npos) << command.name;
        EXPECT_NE(usage.find(command.summary, synopsis), std::string::npos) << command.name;
        for (const hx::CommandOption &option : command) {
            /* The option's line starts with its first spelling; its description follows. */
            const std::size_t at = usage.find(std::string("\n    ") + option.spellings[0] +
                                              (option.spellings[1] ? "," : " "));
            ASSERT_NE(at, std::string::npos) << option.spellings[0];
            EXPECT_NE(usage.find(firstWord(option.description), at), std::string::npos)
                << option.spellings[0];
        }
    }
}

TEST(Usage, SynopsisOfACommandComesFromItsOptions)
{
    // The values an option takes decide its form: a list gives "-t TYPE...", a single value "-n
    // NODE", and none just "-d". Only first spellings appear, in this order.
    EXPECT_TRUE(contains(hx::usageText(),
                         "  listsystems [-t TYPE...] [-s SERVER...] [-n NODE] [-d] [-ns]\n"
                         "                   list the managed systems the hub knows\n"));
}

TEST(Usage, LinesFitAnEightyColumnTerminal)
{
    std::istringstream lines(hx::usageText());
    // getline removes the newline, so 74 counts the visible bytes and leaves 6 of the 80 columns
    // free.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 74u) << line;
    for (const hx::CommandInfo &command : hx::commands()) {
        std::istringstream commandLines(hx::commandUsageText(command));
        for (std::string line; std::getline(commandLines, line);)
            EXPECT_LE(line.size(), 74u) << line;
    }
}

TEST(Usage, SaysWhatEveryHostOptionAndExitCodeMeans)
{
    const std::string usage = hx::usageText();
    // The blanks are part of the match, so moving the description column means changing these
    // strings too.
    for (const char *item : {"\n  --hub HUB        the hub", "\n  --output FORMAT  how listings",
                             "\n  --no-headers     leave out", "\n  -h, --help       show",
                             "\n  --version        show"})
        EXPECT_TRUE(contains(usage, item)) << item;
    for (const char *code : {"\n  0     ", "\n  1-63  ", "\n  64    ", "\n  69    ", "\n  70    ",
                             "\n  71    ", "\n  74    ", "\n  75    "})
        EXPECT_TRUE(contains(usage, code)) << code;
    EXPECT_TRUE(contains(usage, "as true or false"));
}

TEST(Usage, UsageOfACommandHasALineForEachOption)
{
    for (const hx::CommandInfo &command : hx::commands()) {
        const std::string usage = hx::commandUsageText(command);
        EXPECT_TRUE(contains(usage, std::string("Usage: hxcli [OPTIONS] ") + command.name + " ["))
            << usage;
        for (const hx::CommandOption &option : command) {
            // The comma or blank after the spelling tells "-n" from "-ns": "\n  -n," does not
            // match a line starting with "-ns,". The indent is two blanks here, against four in
            // the full usage text.
            const std::size_t at = usage.find(std::string("\n  ") + option.spellings[0] +
                                              (option.spellings[1] ? "," : " "));
            ASSERT_NE(at, std::string::npos) << option.spellings[0];
            EXPECT_NE(usage.find(firstWord(option.description), at), std::string::npos)
                << option.spellings[0];
        }
    }
    // rfind with position 0 can match only at the very start, which makes this a test for a
    // prefix.
    EXPECT_EQ(hx::versionText().rfind("hxcli ", 0), 0u);
}

} // namespace
