// README.md's settings and the man pages' ENVIRONMENT sections hold the table of settings:
// the docs of this tree agree with it, and a setting missing from them, a default not shown
// or a variable the table lacks each fails the check.

#include "tests/settings/settingsdocs.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// HX_SOURCE_DIR has to be defined by the build as the top of the source tree. The page names come
// from programName(), the same function that names the pages in the reported problems.
settingsdocs::Docs treeDocs()
{
    const std::string top = HX_SOURCE_DIR;
    settingsdocs::Docs docs;
    docs.readme = hxtest::readFile(top + "/README.md");
    for (unsigned program : {settings::kHxcli, settings::kHxhub, settings::kHxhubd})
        docs.pages[program] =
            hxtest::readFile(top + "/packaging/man/" + settingsdocs::programName(program) + ".h2m");
    return docs;
}

// Each line ends in a newline, so an empty result means no problems, and a failed comparison
// prints all of them at once.
std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

/* `text` with its first `from` replaced by `to`; the test fails when `from` is not there. */
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const std::size_t at = text.find(from);
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. The text then comes
    // back unchanged, and the failure names the passage that the docs no longer hold.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(SettingsDocs, TheTreesDocsHoldTheTable)
{
    const settingsdocs::Docs docs = treeDocs();
    // Tells a README that could not be read, or is empty, from one that lacks every setting.
    ASSERT_NE(docs.readme, "");
    EXPECT_EQ(joined(settingsdocs::check(settings::table(), docs)), "");
}

// Each case changes one thing, in the table or in a copy of the tree's docs, and expects exactly
// the lines that change causes. This relies on the unchanged docs agreeing with the table, and on
// the quoted passages being in them word for word.
TEST(SettingsDocs, WhatTheDocsLackOrHoldBeyondTheTableIsTold)
{
    // The borrowed Id does no harm, as check() does not look at ids. The program bits leave hxhub
    // out, so the README and two pages are reported but hxhub.h2m is not.
    const settings::Setting planted = {settings::Id::kHub,
                                       "planted",
                                       settings::kHxcli | settings::kHxhubd,
                                       "planted",
                                       "HX_PLANTED",
                                       settings::Kind::kText,
                                       "7",
                                       true,
                                       "a setting added to the table alone",
                                       "VALUE",
                                       nullptr};
    std::vector<settings::Setting> withPlanted = settings::table();
    withPlanted.push_back(planted);

    const settingsdocs::Docs tree = treeDocs();
    settingsdocs::Docs otherDefault = tree;
    // 1200 begins with the true default 120, so this case fails if defaults are compared by their
    // beginning alone.
    otherDefault.readme = replaced(tree.readme, "(default 120;", "(default 1200;");
    settingsdocs::Docs extraInReadme = tree;
    // The new row goes in ahead of an existing one, which stays intact, so HX_GONE is the sole
    // problem.
    extraInReadme.readme =
        replaced(tree.readme, "| `HX_QUERY_TIMEOUT` |", "| `HX_GONE` |\n| `HX_QUERY_TIMEOUT` |");
    settingsdocs::Docs traceInHxhub = tree;
    traceInHxhub.pages[settings::kHxhub] =
        replaced(tree.pages.at(settings::kHxhub), "[ENVIRONMENT]\n",
                 "[ENVIRONMENT]\n.TP\n.B HX_TRACE\nthe trace levels\n");
    settingsdocs::Docs noSection = tree;
    // The renamed heading still starts with "[" but opens no section, so nothing is collected from
    // the page and each setting hxhubd takes is reported missing.
    noSection.pages[settings::kHxhubd] =
        replaced(tree.pages.at(settings::kHxhubd), "[ENVIRONMENT]", "[ENVIRONS]");
    settingsdocs::Docs keyFileDefault = tree;
    // The replaced passage is roff source, font escape included, since markup is removed only
    // later in the check. The first half of the default stays right, which shows that the whole of
    // defaultShown must match.
    keyFileDefault.pages[settings::kHxcli] =
        replaced(tree.pages.at(settings::kHxcli), "\\fI~/.config/hx/cry.key", "\\fI~/.hx/cry.key");

    const struct {
        const char *what;
        const std::vector<settings::Setting> &table;
        const settingsdocs::Docs &docs;
        const char *told;
    } cases[] = {
        {"a setting in the table alone", withPlanted, tree,
         "README.md: HX_PLANTED is missing\n"
         "hxcli.h2m: HX_PLANTED is missing\n"
         "hxhubd.h2m: HX_PLANTED is missing\n"},
        {"another default in the README", settings::table(), otherDefault,
         "README.md: HX_QUERY_TIMEOUT does not show its default '120'\n"},
        {"a variable the table lacks", settings::table(), extraInReadme,
         "README.md: HX_GONE is no setting of the table\n"},
        {"a variable the program does not take", settings::table(), traceInHxhub,
         "hxhub.h2m: HX_TRACE is no setting of the table that hxhub takes\n"},
        {"a page without ENVIRONMENT", settings::table(), noSection,
         "hxhubd.h2m: HX_QUERY_TIMEOUT is missing\n"},
        {"a default of two parts, one changed", settings::table(), keyFileDefault,
         "hxcli.h2m: HX_CRY_KEYFILE does not show its default "
         "'$XDG_CONFIG_HOME/hx/cry.key, else ~/.config/hx/cry.key'\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(joined(settingsdocs::check(c.table, c.docs)), c.told) << c.what;
}

} // namespace
