#include "platform/cmdline/cmdsuggest.h"

#include <gtest/gtest.h>

namespace
{

TEST(Suggest, TheOneCloseSpellingOrNone)
{
    const std::vector<std::string> known = {"-t",          "--type", "--types",       "-d",
                                            "--detail",    "-ns",    "--nonstandard", "--hub",
                                            "--no-headers"};
    const struct {
        const char *typed;
        const char *closest; /* "" for none */
    } cases[] = {
        {"-D", "-d"}, /* letter case */
        {"-NS", "-ns"},
        {"--DETAIL", "--detail"},
        {"--tpye", "--type"}, /* two neighbours swapped */
        {"--typo", "--type"}, /* one changed */
        {"--detial", "--detail"},
        {"--nonstandart", "--nonstandard"},
        {"--no-header", "--no-headers"},
        {"--hu", "--hub"}, /* one dropped */
        {"-x", ""},        /* two characters: only letter case is close */
        {"-dd", ""},       /* -d is too short to be near, -ns two edits away */
        {"--typess", "--types"},
        {"--bogus", ""},
        {"", ""},
        {"--t", ""}, /* --type? three edits */
    };
    for (const auto &tc : cases)
        EXPECT_EQ(hx::closestSpelling(tc.typed, known), tc.closest) << tc.typed;
}

TEST(Suggest, EquallyCloseSpellingsSuggestNothing)
{
    EXPECT_EQ(hx::closestSpelling("--nod", {"--node", "--nods"}), "");
    EXPECT_EQ(hx::didYouMean("--nod", {"--node", "--nods"}), "");
    EXPECT_EQ(hx::didYouMean("--nod", {"--node"}), " (did you mean '--node'?)");
}

TEST(Suggest, ArgumentsOfAnyLengthAreCompared)
{
    EXPECT_EQ(hx::closestSpelling(std::string(200000, 'x'), {"--type"}), "");
}

} // namespace
