/* The option reader that hxcli, hxhub and hxhubd share (platform/cmdline/cmdoptions.h). */
#include "platform/cmdline/cmdoptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The values only tell the table's entries apart. The tests compare the spelling that was taken
// and not the id.
enum Id { kHub, kOutput, kQuiet, kHelp };

// The fields are the long name, the short letter or 0 for none, whether a value is taken, the id,
// and whether the option ends the reading. Only help has the last one set, which is why "--bogus"
// after "--help" is never refused.
const std::vector<cmdline::Option> kOptions = {
    {"hub", 0, true, kHub, false},
    {"output", 'o', true, kOutput, false},
    {"quiet", 'q', false, kQuiet, false},
    {"help", 'h', false, kHelp, true},
};

// What one call of readOptions gives back, gathered so that a case can compare it field by field.
struct Read {
    hx::Status status;
    std::string taken; /* "spelled=value;" for each option taken, in order */
    std::size_t end = 0;
    std::vector<std::string> operands;
};

// Reads from index 0 with the shared table. The status is the return value, while end and operands
// are filled through references.
Read read(const std::vector<const char *> &args, cmdline::Operands where)
{
    Read out;
    out.status = cmdline::readOptions(
        args, 0, kOptions, where,
        [&out](const cmdline::Option &, const std::string &spelled, const char *value) {
            // Appending needs a value that is not null. An option without one is recorded with an
            // empty value, so "-q" gives "-q=;", the same form that "--output=" gives.
            out.taken += spelled + "=" + value + ";";
            return hx::Status();
        },
        out.end, out.operands);
    return out;
}

TEST(CmdOptions, ValuesAttachedOrNextAndWhereTheOperandsStand)
{
    using Words = std::vector<std::string>;
    // end is the index of the first argument left unread. For "-q", "--", "--hub" it is 2, past
    // the "--", while for "-q", "cmd", "--hub" it is 1, at the operand itself. With kEndOptions
    // the operands stay empty and the caller finds them from end; with kAnywhere they are
    // collected.
    const struct {
        std::vector<const char *> args;
        cmdline::Operands where;
        const char *taken;
        std::size_t end;
        Words operands;
    } cases[] = {
        {{"--hub", "a", "--hub=b", "-o", "csv", "-ojson", "--output="},
         cmdline::Operands::kEndOptions,
         "--hub=a;--hub=b;-o=csv;-o=json;--output=;",
         7,
         {}},
        /* A value is the next argument whatever it is. */
        {{"--hub", "--quiet", "-o", "-q"},
         cmdline::Operands::kEndOptions,
         "--hub=--quiet;-o=-q;",
         4,
         {}},
        /* The first operand ends the options; "--" too, and is not one. */
        {{"-q", "cmd", "--hub"}, cmdline::Operands::kEndOptions, "-q=;", 1, {}},
        {{"-q", "--", "--hub"}, cmdline::Operands::kEndOptions, "-q=;", 2, {}},
        {{"-", "-q"}, cmdline::Operands::kEndOptions, "", 0, {}},
        /* Mixed: every operand gathered; after "--" all are. */
        {{"a", "-q", "b", "--hub", "h", "-", "--", "-q", "--x"},
         cmdline::Operands::kAnywhere,
         "-q=;--hub=h;",
         9,
         {"a", "b", "-", "-q", "--x"}},
        /* An option that ends the reading leaves the rest unread. */
        {{"-q", "--help", "--bogus"}, cmdline::Operands::kAnywhere, "-q=;--help=;", 2, {}},
    };
    for (const auto &c : cases) {
        const std::string label = ::testing::PrintToString(c.args);
        const Read r = read(c.args, c.where);
        // A failed read ends the whole test here, since the other fields would have nothing useful
        // to compare.
        ASSERT_TRUE(r.status.ok()) << label << ": " << r.status.message();
        EXPECT_EQ(r.taken, c.taken) << label;
        EXPECT_EQ(r.end, c.end) << label;
        EXPECT_EQ(r.operands, c.operands) << label;
    }
}

TEST(CmdOptions, RefusalsNameTheArgumentAndTheSpellingItMayMean)
{
    // The message quotes the argument as typed, value included, but the suggestion holds only the
    // option: "--outptu=csv" leads to "--output". "--ou" gets no suggestion, though it is the
    // beginning of a known option, so a shortened name is neither accepted nor guessed at.
    const struct {
        std::vector<const char *> args;
        const char *message;
    } cases[] = {
        {{"--hbu", "x"}, "unknown option '--hbu' (did you mean '--hub'?)"},
        {{"--outptu=csv"}, "unknown option '--outptu=csv' (did you mean '--output'?)"},
        {{"--ou"}, "unknown option '--ou'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-Q"}, "unknown option '-Q' (did you mean '-q'?)"},
        {{"-qq"}, "unknown option '-qq'"}, /* no bundling */
        {{"--quiet=1"}, "option --quiet takes no value"},
        {{"--hub"}, "option --hub needs a value"},
        {{"-q", "-o"}, "option -o needs a value"},
    };
    for (const auto &c : cases) {
        const Read r = read(c.args, cmdline::Operands::kAnywhere);
        EXPECT_FALSE(r.status.ok()) << ::testing::PrintToString(c.args);
        // The text is compared in full, so an unwanted suggestion fails a case just as a missing
        // one does.
        EXPECT_EQ(r.status.message(), c.message);
    }
}

TEST(CmdOptions, WordsAnOptionTakesUp)
{
    // 2 means that the value is the next argument, 1 that the argument stands alone, and 0 that it
    // is no option of the table. Only the one argument is looked at: "--quiet=1" counts as 1
    // although readOptions refuses it, and "--hub" as 2 whether or not anything follows.
    for (const auto &[argument, words] : std::vector<std::pair<const char *, int>>{{"--hub", 2},
                                                                                   {"--hub=x", 1},
                                                                                   {"-o", 2},
                                                                                   {"-ojson", 1},
                                                                                   {"-q", 1},
                                                                                   {"--quiet=1", 1},
                                                                                   {"-qx", 0},
                                                                                   {"--hu", 0},
                                                                                   {"hub", 0},
                                                                                   {"-", 0},
                                                                                   {"--", 0}})
        EXPECT_EQ(cmdline::optionWords(kOptions, argument), words) << argument;
}

} // namespace
