/* The bash completion of hxcli (packaging/completion/hxcli.bash.in), asked as bash asks it. */
#include "platform/hxcli/hxcliargs.h"
#include "platform/hxcli/hxclicommands.h"
#include "platform/hostsvc/hxlisting.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    // After the script, "bash" becomes $0 and the completion's path $1; the shift then leaves just
    // the words of the command line. COMP_CWORD is the index of the last word: for "hxcli" and ""
    // there are two words, so it is 1. Quoting "$@" keeps the empty word, which stands for nothing
    // typed yet.
    std::vector<std::string> run = {"bash", "-c",
                                    "source \"$1\"; shift; COMP_WORDS=(\"$@\"); "
                                    "COMP_CWORD=$(($# - 1)); _hxcli; "
                                    "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                    "bash", HX_COMPLETION_PATH};
    run.insert(run.end(), words.begin(), words.end());
    const hxtest::Result r = hxtest::runWords(run);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A set, so neither the order of the offers nor a repeated one affects the comparisons.
    Words offered;
    std::istringstream lines(r.out);
    // With no offers printf still prints one empty line, so blank lines are dropped and the result
    // is an empty set.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            offered.insert(line);
    return offered;
}

// The expected sets are built from the program's own tables, so a command, format or option added
// there fails this test until the completion offers it too.
TEST(Completion, OffersWhatTheTablesHold)
{
    Words commands, formats;
    for (const hx::CommandInfo &command : hx::commands())
        commands.insert(command.name);
    commands.insert("help");
    for (const hx::ListingFormat &format : hx::listingFormats())
        formats.insert(format.name);
    EXPECT_EQ(completions({"hxcli", ""}), commands);
    // The values "h.db" and "csv" must be passed over as belonging to their options; if either
    // were taken for the command, the commands would no longer be offered.
    EXPECT_EQ(completions({"hxcli", "--hub", "h.db", "--output", "csv", ""}), commands);
    EXPECT_EQ(completions({"hxcli", "--output", ""}), formats);
    EXPECT_EQ(completions({"hxcli", "listsystems", "-d", "--output", ""}), formats);
    Words formsOfOutput;
    for (const std::string &format : formats)
        formsOfOutput.insert("--output=" + format);
    // With the value attached, the whole word is offered, "--output=json" and not "json" alone.
    EXPECT_EQ(completions({"hxcli", "--output="}), formsOfOutput);
    EXPECT_EQ(completions({"hxcli", "listsystems", "--output=j"}), Words{"--output=json"});
    EXPECT_EQ(completions({"hxcli", "-o", ""}), formats);
    Words helped = commands;
    // After "help" the other commands are offered, but not "help" itself.
    helped.erase("help");
    EXPECT_EQ(completions({"hxcli", "help", ""}), helped);
    Words hostOptions = {"--help", "--version"};
    for (const std::string &spelling : hx::hostOptionSpellings())
        hostOptions.insert(spelling);
    for (const std::string &spelling : hx::hostShortOptionSpellings())
        hostOptions.insert(spelling);
    EXPECT_EQ(completions({"hxcli", "-"}), hostOptions);

    for (const hx::CommandInfo &command : hx::commands()) {
        Words options;
        for (const hx::CommandOption &option : command)
            for (const char *spelling : option.spellings)
                if (spelling != nullptr)
                    options.insert(spelling);
        for (const std::string &spelling : hx::hostOptionSpellings())
            options.insert(spelling);
        for (const std::string &spelling : hx::hostShortOptionSpellings())
            options.insert(spelling);
        options.insert("--help");
        EXPECT_EQ(completions({"hxcli", command.name, "-"}), options) << command.name;
    }
}

TEST(Completion, OffersProductCodesForTypes)
{
    const Words codes = completions({"hxcli", "listsystems", "-t", ""});
    // Only the presence of these codes is checked, so the completion may offer others as well.
    for (const char *code : {"HV", "GX", "GZ", "WV", "YB", "KP"})
        EXPECT_EQ(codes.count(code), 1u) << code;
    // A second value after "wv" is still completed as a type, and the offer follows the case that
    // was typed: "k" gives "kp", while "W" below gives "WV".
    EXPECT_EQ(completions({"hxcli", "listsystems", "-T", "wv", "k"}), (Words{"kp"}));
    EXPECT_EQ(completions({"hxcli", "listsystems", "--types", "W"}), (Words{"WV"}));
}

/* -s and -n offer the remote servers and the nodes of the hub the command line names, as the
 * hxcli being completed lists them: here the build's, on its sample hub. */
TEST(Completion, OffersServersAndNodesOfTheNamedHub)
{
    // The path is made absolute because it becomes the first word of the completed line, and the
    // sample hub is found from it: two levels up from the program, then share/hxcli.
    const std::filesystem::path hxcli = std::filesystem::absolute(hxtest::hxcliPath());
    const std::string sample =
        (hxcli.parent_path().parent_path() / "share" / "hxcli" / "samplehub.db").string();
    const auto offered = [&](const std::vector<std::string> &words) {
        std::vector<std::string> line = {hxcli.string(), "--hub", sample, "listsystems"};
        line.insert(line.end(), words.begin(), words.end());
        return completions(line);
    };
    EXPECT_EQ(offered({"-s", "REMOTE_"}), (Words{"REMOTE_EAST", "REMOTE_WEST"}));
    // A second server is still offered after "HUB01", so --servers takes several values in a row.
    EXPECT_EQ(offered({"--servers", "HUB01", "R"}), (Words{"REMOTE_EAST", "REMOTE_WEST"}));
    EXPECT_EQ(offered({"-n", "hostA"}), (Words{"hostA:DB", "hostA:WV"}));
    // Here the value of -n is already complete, and the next word gets no node names, unlike the
    // word after a server.
    EXPECT_EQ(offered({"-n", "hostA:DB", "host"}), Words{});
    /* A hub that cannot be listed offers nothing, and says nothing. */
    EXPECT_EQ(
        completions({hxcli.string(), "--hub", "/nonexistent/hub.db", "listsystems", "-s", ""}),
        Words{});
    /* Nor does a program that is not there. */
    EXPECT_EQ(completions({"/nonexistent/hxcli", "listsystems", "-n", ""}), Words{});
}

} // namespace
