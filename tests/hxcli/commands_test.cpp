/*
 * Checks hxcli's command table through its two lookups: findCommand takes a command's name, and
 * findOption takes a command and an argument and gives the table row that has the argument as a
 * spelling. The first tests try fixed arguments on listsystems, good and bad. The last one walks
 * the table itself and feeds the spellings of each row back into findOption, so a new row is
 * covered without a new test. It compares rows by address, which holds only while the lookup
 * returns a pointer into the table and not a copy.
 */
#include "platform/hxcli/hxclicommands.h"
#include "tests/hxcli/listsystemscommand.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace
{

using hxtest::listsystems;

TEST(Commands, OnlyTheExactNameFindsACommand)
{
    EXPECT_STREQ(listsystems().entry, "listsystems");
    for (const char *name : {"ListSystems", "listsystem", "listsystems ", "", "displayInfo"})
        EXPECT_EQ(hx::findCommand(name), nullptr) << name;
}

TEST(Commands, ListsystemsOptionsAndTheirRules)
{
    const struct {
        const char *argument;
        const char *option; /* its first spelling; null: no option */
        hx::OptionValues values;
    } cases[] = {
        {"-t", "-t", hx::OptionValues::List},
        {"--TYPE", "-t", hx::OptionValues::List},
        {"--Types", "-t", hx::OptionValues::List},
        {"-S", "-s", hx::OptionValues::List},
        {"--servers", "-s", hx::OptionValues::List},
        {"-N", "-n", hx::OptionValues::One},
        {"--node", "-n", hx::OptionValues::One},
        {"-d", "-d", hx::OptionValues::None},
        {"--detail", "-d", hx::OptionValues::None},
        {"-ns", "-ns", hx::OptionValues::None},
        {"--nonstandard", "-ns", hx::OptionValues::None},
        /* -d and -ns only as written */
        {"-D", nullptr, hx::OptionValues::None},
        {"--Detail", nullptr, hx::OptionValues::None},
        {"-NS", nullptr, hx::OptionValues::None},
        {"-nS", nullptr, hx::OptionValues::None},
        /* no prefixes, no bare names */
        {"--typ", nullptr, hx::OptionValues::None},
        {"--nodes", nullptr, hx::OptionValues::None},
        {"type", nullptr, hx::OptionValues::None},
        {"-", nullptr, hx::OptionValues::None},
        {"", nullptr, hx::OptionValues::None},
    };
    for (const auto &tc : cases) {
        const hx::CommandOption *option = hx::findOption(listsystems(), tc.argument);
        // The values column is not looked at for these rows; going on to the next case also keeps
        // the null option from being dereferenced below.
        if (tc.option == nullptr) {
            EXPECT_EQ(option, nullptr) << tc.argument;
            continue;
        }
        ASSERT_NE(option, nullptr) << tc.argument;
        EXPECT_STREQ(option->spellings[0], tc.option) << tc.argument;
        EXPECT_EQ(option->values, tc.values) << tc.argument;
    }
}

std::string upperCased(std::string text)
{
    // toupper is undefined for a negative value other than EOF, and char may be signed, hence the
    // cast to unsigned char first.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

/* What a check of a command line needs of the table: every spelling leads to its own option
 * alone, a value name is given exactly when values are taken, and the usage text has a line
 * for each option. */
TEST(Commands, EveryOptionOfTheTableIsWellFormed)
{
    for (const hx::CommandInfo &command : hx::commands()) {
        ASSERT_NE(command.summary, nullptr) << command.name;
        for (const hx::CommandOption &option : command) {
            ASSERT_NE(option.spellings[0], nullptr) << command.name;
            EXPECT_NE(option.description, nullptr) << option.spellings[0];
            EXPECT_EQ(option.valueName == nullptr, option.values == hx::OptionValues::None)
                << option.spellings[0];
            // The spellings fill the array from the front, and the first null ends them.
            for (const char *spelling : option.spellings) {
                if (spelling == nullptr)
                    break;
                EXPECT_EQ(spelling[0], '-') << spelling;
                // If two options shared a spelling, the lookup could give only one of them, and
                // the other would fail here.
                EXPECT_EQ(hx::findOption(command, spelling), &option) << spelling;
                // Where case is ignored, "-T" must lead back to the row of "-t"; where it counts,
                // "-D" must find nothing at all, not even another option. A spelling that
                // upper-casing leaves unchanged proves neither and is let through.
                const hx::CommandOption *upper =
                    hx::findOption(command, upperCased(spelling).c_str());
                EXPECT_TRUE(upper == (option.ignoreCase ? &option : nullptr) ||
                            upperCased(spelling) == spelling)
                    << spelling;
            }
        }
    }
}

} // namespace
