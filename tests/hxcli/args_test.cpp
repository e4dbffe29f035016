/*
 * Checks how hxcli's own options are read, both ahead of the command and when they turn up among
 * the command's arguments. The first go through parseCliOptions, which also finds where the
 * command stands; the second are measured by hostOptionWords and merged by applyHostOptions into
 * options already parsed. Messages are mostly compared whole, so a change of wording in the parser
 * shows up here.
 */
#include "platform/hxcli/hxcliargs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

/* parseCliOptions on "hxcli ARGS...". */
hx::Status parse(std::vector<std::string> args, hx::CliOptions &options)
{
    // The program name takes index 0, so a command given as the first word has commandIndex 1. It
    // goes in before the pointers are taken, because inserting moves the strings they would point
    // to.
    args.insert(args.begin(), "hxcli");
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    // The closing null is not counted in the size passed on, as with main's own argv.
    argv.push_back(nullptr);
    return hx::parseCliOptions(static_cast<int>(args.size()), argv.data(), options);
}

TEST(CliOptions, HostOptionsStandBeforeTheCommand)
{
    // In "hxcli --hub a.db --output json listsystems --output csv" the command is word 5, and the
    // --output after it leaves the format at json. Help ends the parse where it stands: --bogus
    // goes unreported and commandIndex stays 0.
    const struct {
        std::vector<std::string> args;
        bool help;
        const char *hub;
        const char *format; /* null: none chosen */
        int commandIndex;
    } cases[] = {
        {{"listsystems"}, false, "", nullptr, 1},
        {{"--hub", "a.db", "--output", "json", "listsystems", "--output", "csv"},
         false,
         "a.db",
         "json",
         5},
        {{"--hub=a.db", "--output=csv", "--hub", "b.db", "listsystems"}, false, "b.db", "csv", 5},
        {{"--output", "table", "listsystems", "--help"}, false, "", "table", 3},
        {{"--hub", "a.db", "--help", "--bogus"}, true, "a.db", nullptr, 0},
        {{"-h"}, true, "", nullptr, 0},
    };
    for (const auto &tc : cases) {
        const std::string shown = ::testing::PrintToString(tc.args);
        hx::CliOptions options;
        const hx::Status s = parse(tc.args, options);
        ASSERT_TRUE(s.ok()) << shown << ": " << s.message();
        EXPECT_EQ(options.help, tc.help) << shown;
        EXPECT_EQ(options.hub, tc.hub) << shown;
        // Formats are compared by pointer: output must be the very entry findListingFormat
        // returns, or null when no format was chosen.
        if (tc.format == nullptr)
            EXPECT_EQ(options.output, nullptr) << shown;
        else
            EXPECT_EQ(options.output, hx::findListingFormat(tc.format)) << shown;
        EXPECT_EQ(options.commandIndex, tc.commandIndex) << shown;
    }
}

TEST(CliOptions, VersionNoHeadersAndTheLastOfARepeatedOption)
{
    hx::CliOptions options;
    // --version ends the parse like help does, so the unknown option after it is no error.
    ASSERT_TRUE(parse({"--no-headers", "--version", "--bogus"}, options).ok());
    EXPECT_TRUE(options.version);
    EXPECT_FALSE(options.headings);
    // Uses the same options object on purpose: headings was switched off above and must be on
    // again, so each parse starts from the defaults.
    ASSERT_TRUE(parse({"--output", "csv", "--output=json", "--", "listsystems"}, options).ok());
    EXPECT_EQ(options.output, hx::findListingFormat("json"));
    EXPECT_TRUE(options.headings);
    // The words are hxcli, --output, csv, --output=json, -- and listsystems, so the "--" takes
    // index 4 and the command 5.
    EXPECT_EQ(options.commandIndex, 5);
}

// Abbreviations are refused even when only one option could be meant. A near miss such as --hu
// gets a suggestion, while --out=csv gets none.
TEST(CliOptions, OnlyWholeNamesCount)
{
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"--hu", "a.db", "listsystems"}, "unknown option '--hu' (did you mean '--hub'?)"},
        {{"--out=csv", "listsystems"}, "unknown option '--out=csv'"},
        {{"--no-headers=yes", "listsystems"}, "option --no-headers takes no value"},
        {{"--versions"}, "unknown option '--versions' (did you mean '--version'?)"},
        {{"-x", "listsystems"}, "unknown option '-x'"},
        {{"--hub", "a.db"}, "no command given"},
    };
    for (const auto &tc : cases) {
        hx::CliOptions options;
        const hx::Status s = parse(tc.args, options);
        EXPECT_FALSE(s.ok()) << ::testing::PrintToString(tc.args);
        EXPECT_EQ(s.message(), tc.message);
    }
}

TEST(CliOptions, HostOptionsAmongACommandsArguments)
{
    // The number is how many words the option takes up: 2 when its value is the next word, 1 when
    // it stands alone or holds its value after "=", 0 when the word is not one to take out for the
    // host. --no-headers=x still counts 1, although the parser refuses a value there.
    for (const auto &[argument, words] :
         std::vector<std::pair<const char *, int>>{{"--hub", 2},
                                                   {"--hub=a", 1},
                                                   {"--output", 2},
                                                   {"--output=", 1},
                                                   {"--no-headers", 1},
                                                   {"--no-headers=x", 1},
                                                   {"--help", 0},
                                                   {"--version", 0},
                                                   {"--hu", 0},
                                                   {"-t", 0},
                                                   {"hub", 0}})
        EXPECT_EQ(hx::hostOptionWords(argument), words) << argument;

    hx::CliOptions options;
    ASSERT_TRUE(parse({"--output", "csv", "listsystems"}, options).ok());
    // The words are passed as pointers to writable characters, so they need variables that outlive
    // the call.
    std::string hub = "--hub", file = "b.db", noHeaders = "--no-headers", output = "--output=json";
    ASSERT_TRUE(
        hx::applyHostOptions({hub.data(), file.data(), noHeaders.data(), output.data()}, options)
            .ok());
    // Options merged later win over those given before the command: b.db fills the empty hub and
    // json replaces csv.
    EXPECT_EQ(options.hub, "b.db");
    EXPECT_FALSE(options.headings);
    EXPECT_EQ(options.output, hx::findListingFormat("json"));
    EXPECT_EQ(options.commandIndex, 3) << "the command stays where it was";

    // A last word that needs a value is reported instead of reading past the end of the list.
    std::string missing = "--output";
    const hx::Status s = hx::applyHostOptions({missing.data()}, options);
    EXPECT_EQ(s.message(), "option --output needs a value");
}

// Format names are matched by case: csv is accepted elsewhere in these tests, CSV is not.
TEST(CliOptions, UnknownFormatNamesTheFormatsOfTheTable)
{
    hx::CliOptions options;
    const hx::Status s = parse({"--output", "CSV", "listsystems"}, options);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.message(), "unknown output format 'CSV' (use table, csv or json)");
}

} // namespace

namespace
{

// Each option is stored under the name of the environment variable it stands for, with its value
// kept as text. Both the two-word form and the "=" form are accepted.
TEST(CliOptions, ServiceOptionsStandForTheHubClientsSettings)
{
    hx::CliOptions options;
    ASSERT_TRUE(
        parse({"--tls-cert", "c.pem", "--tls-key=k.pem", "--hub-timeout", "2.5", "listsystems"},
              options)
            .ok());
    EXPECT_EQ(options.settings, (std::map<std::string, std::string>{
                                    {"HX_TLS_CERT", "c.pem"},
                                    {"HX_TLS_KEY", "k.pem"},
                                    {"HX_HUB_TIMEOUT", "2.5"},
                                }));
    char ca[] = "--tls-ca", caFile[] = "ca.pem", connect[] = "--hub-connect-timeout=4";
    // Merging adds to the settings map, and the values land under their own names just as in a
    // first parse.
    ASSERT_TRUE(hx::applyHostOptions({ca, caFile, connect}, options).ok());
    EXPECT_EQ(options.settings["HX_TLS_CA"], "ca.pem");
    EXPECT_EQ(options.settings["HX_HUB_CONNECT_TIMEOUT"], "4");
    EXPECT_EQ(hx::hostOptionWords("--tls-ca"), 2);
    EXPECT_EQ(hx::hostOptionWords("--hub-timeout=3"), 1);

    // The value must be a number above zero with nothing after it, and 100000 is beyond the upper
    // limit. Fractions are allowed, as 2.5 above shows.
    for (const char *bad : {"0", "-1", "ten", "5s", "100000"}) {
        hx::CliOptions refused;
        const hx::Status s = parse({"--hub-timeout", bad, "listsystems"}, refused);
        EXPECT_FALSE(s.ok()) << bad;
        EXPECT_NE(s.message().find("number of seconds"), std::string::npos) << s.message();
    }
}

} // namespace
