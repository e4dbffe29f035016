#include "platform/hxcli/hxcliargs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

/* parseCliOptions on "hxcli ARGS...". */
hx::Status parse(std::vector<std::string> args, hx::CliOptions &options)
{
    args.insert(args.begin(), "hxcli");
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return hx::parseCliOptions(static_cast<int>(args.size()), argv.data(), options);
}

TEST(CliOptions, HostOptionsStandBeforeTheCommand)
{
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
        if (tc.format == nullptr)
            EXPECT_EQ(options.output, nullptr) << shown;
        else
            EXPECT_EQ(options.output, hx::findListingFormat(tc.format)) << shown;
        EXPECT_EQ(options.commandIndex, tc.commandIndex) << shown;
    }
}

TEST(CliOptions, UnknownFormatNamesTheFormatsOfTheTable)
{
    hx::CliOptions options;
    const hx::Status s = parse({"--output", "CSV", "listsystems"}, options);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.message(), "unknown output format 'CSV' (use table, csv or json)");
}

} // namespace
