/* The bash completion of hxcli (packaging/hxcli.bash.in), asked as bash asks it. */
#include "platform/hxcli/hxcliargs.h"
#include "platform/hxcli/hxclicommands.h"
#include "platform/hostsvc/hxlisting.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Words = std::set<std::string>;

/* What the completion offers for the command line `words`, the last being the word typed. */
Words completions(const std::vector<std::string> &words)
{
    // The word after the script becomes $0, so the completion's path is $1; the shift then leaves
    // only the command line in "$@". COMP_CWORD is the index of the last word: {"hxcli", ""} gives
    // two words and index 1.
    std::vector<std::string> run = {"bash", "-c",
                                    "source \"$1\"; shift; COMP_WORDS=(\"$@\"); "
                                    "COMP_CWORD=$(($# - 1)); _hxcli; "
                                    "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                    "bash", HX_COMPLETION_PATH};
    run.insert(run.end(), words.begin(), words.end());
    const hxtest::Result r = hxtest::runWords(run);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Words offered;
    std::istringstream lines(r.out);
    // With an empty COMPREPLY printf still writes one bare newline, so empty lines are dropped and
    // "nothing offered" becomes an empty set.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            offered.insert(line);
    return offered;
}

TEST(Completion, OffersWhatTheTablesHold)
{
    Words commands, formats;
    for (const hx::CommandInfo &command : hx::commands())
        commands.insert(command.name);
    for (const hx::ListingFormat &format : hx::listingFormats())
        formats.insert(format.name);
    EXPECT_EQ(completions({"hxcli", ""}), commands);
    // The values h.db and csv stand before the command and must not be taken for it, or command
    // names would no longer be offered.
    EXPECT_EQ(completions({"hxcli", "--hub", "h.db", "--output", "csv", ""}), commands);
    EXPECT_EQ(completions({"hxcli", "--output", ""}), formats);
    EXPECT_EQ(completions({"hxcli", "listsystems", "-d", "--output", ""}), formats);
    Words hostOptions = {"--help", "--version"};
    for (const std::string &spelling : hx::hostOptionSpellings())
        hostOptions.insert(spelling);
    // Whole sets are compared, so a word too many fails just as a missing one does.
    EXPECT_EQ(completions({"hxcli", "-"}), hostOptions);

    for (const hx::CommandInfo &command : hx::commands()) {
        Words options;
        for (const hx::CommandOption &option : command)
            for (const char *spelling : option.spellings)
                if (spelling != nullptr)
                    options.insert(spelling);
        for (const std::string &spelling : hx::hostOptionSpellings())
            options.insert(spelling);
        // After a command --help is expected but --version is not, unlike the bare "-" above.
        options.insert("--help");
        EXPECT_EQ(completions({"hxcli", command.name, "-"}), options) << command.name;
    }
}

TEST(Completion, OffersProductCodesForTypes)
{
    // Only these codes are looked for, so the list may hold others.
    const Words codes = completions({"hxcli", "listsystems", "-t", ""});
    for (const char *code : {"HV", "GX", "GZ", "WV", "YB", "KP"})
        EXPECT_EQ(codes.count(code), 1u) << code;
    // A list option goes on taking values, so "k" after "wv" is still a type. The offer follows
    // the letter case typed: "k" gives "kp", "W" gives "WV".
    EXPECT_EQ(completions({"hxcli", "listsystems", "-T", "wv", "k"}), (Words{"kp"}));
    EXPECT_EQ(completions({"hxcli", "listsystems", "--types", "W"}), (Words{"WV"}));
    EXPECT_EQ(completions({"hxcli", "listsystems", "-n", ""}), Words{});
    // "W" would match the type WV, so an empty answer shows that types are not offered for
    // servers.
    EXPECT_EQ(completions({"hxcli", "listsystems", "-s", "W"}), Words{});
}

} // namespace
