/*
 * Builds the help and version texts as strings and prints nothing itself. The lists of formats,
 * service settings and commands are generated from their tables; the prose around them is fixed
 * text that has to be kept in step by hand. withValue writes one spelling with its value, and both
 * the synopses and the option labels are built on it. The general and the per-command usage share
 * addOptions, so an option is described alike in either.
 */
#include "platform/hxcli/hxcliusage.h"

#include "platform/cmdline/cmdusage.h"
#include "platform/hostsvc/hxlisting.h"
#include "platform/hxcli/hxcliargs.h"
#include "platform/hxcli/hxclicommands.h"

#include <cctype>
#include <cstddef>
#include <vector>

namespace hx
{

namespace
{

/* Lines end by this width, the one cmdline::addUsageItem wraps at, so that the text reads in
 * an 80-column terminal with room to spare. */
constexpr std::size_t kWidth = 74;

/* The items with `separator` between them, `lastSeparator` before the last: "a, b or c". */
std::string joined(const std::vector<std::string> &items, const char *separator,
                   const char *lastSeparator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Written before an item, so nothing trails the last. Of three items, i = 1 gets
        // `separator` and i = 2 `lastSeparator` (2 + 1 == 3); of two, the single gap gets
        // `lastSeparator`.
        if (i > 0)
            out += i + 1 == items.size() ? lastSeparator : separator;
        out += items[i];
    }
    return out;
}

/* The output formats' names, or with their descriptions: "table (aligned columns, ...)". */
std::vector<std::string> formatNames(bool described)
{
    std::vector<std::string> names;
    for (const ListingFormat &format : listingFormats())
        names.push_back(described ? std::string(format.name) + " (" + format.description + ")"
                                  : format.name);
    return names;
}

/* "-t TYPE...", "-n NODE", "-d". */
std::string withValue(const char *spelling, const CommandOption &option)
{
    std::string out = spelling;
    // valueName is null for a flag, and appending null to a string is undefined, so the rule is
    // tested first.
    if (option.values != OptionValues::None)
        out += std::string(" ") + option.valueName;
    if (option.values == OptionValues::List)
        out += "...";
    return out;
}

/* Every spelling, the last one with the value: "-t, --type, --types TYPE...". */
std::string optionLabel(const CommandOption &option)
{
    std::string out;
    for (std::size_t i = 0; i < CommandOption::kMaxSpellings && option.spellings[i]; ++i) {
        // A spelling is the last when the array ends or the next one is null: with two spellings,
        // i = 1 finds spellings[2] null; with three, i = 2 gives 3 == kMaxSpellings, and
        // spellings[3] is not read.
        const bool last = i + 1 == CommandOption::kMaxSpellings || !option.spellings[i + 1];
        out += i > 0 ? ", " : "";
        out += last ? withValue(option.spellings[i], option) : option.spellings[i];
    }
    return out;
}

/* "listsystems [-t TYPE...] [-s SERVER...] [-n NODE] [-d] [-ns]". */
std::string synopsis(const CommandInfo &command)
{
    std::string text = command.name;
    // The first spelling is used without a null test, so an option in the table needs at least
    // one.
    for (const CommandOption &option : command)
        text += " [" + withValue(option.spellings[0], option) + "]";
    return text;
}

/* A line for each of the command's options. */
void addOptions(std::string &text, std::size_t indent, const CommandInfo &command)
{
    for (const CommandOption &option : command)
        cmdline::addUsageItem(text, indent, optionLabel(option),
                              std::string(option.description) +
                                  (option.ignoreCase ? "; the option in any letter case" : ""));
}

} // namespace

std::string outputFormatChoices()
{
    return joined(formatNames(false), ", ", " or ");
}

std::string versionText()
{
    return std::string("hxcli ") + HX_VERSION + "\n";
}

std::string usageText()
{
    // The format names go into a line that is not wrapped: its fixed parts take 54 columns, which
    // leaves 20 for the names within kWidth.
    std::string text = "Usage: hxcli [--hub HUB] [-o|--output " +
                       joined(formatNames(false), "|", "|") +
                       "] [--no-headers]\n"
                       "             [--csv-crlf] [SERVICE OPTIONS] COMMAND [ARGS...]\n"
                       "  or:  hxcli COMMAND --help | hxcli help [COMMAND]\n"
                       "  or:  hxcli --help | --version\n"
                       "\n"
                       "Runs one command against a hub. Every option but --help and --version\n"
                       "may also stand after the command, among its arguments; of an option\n"
                       "given twice the last counts. --name=VALUE is --name VALUE; '--' ends\n"
                       "hxcli's options before the command.\n"
                       "\n"
                       "Options:\n";
    cmdline::addUsageItem(
        text, 2, "--hub HUB",
        "the hub to use: a hub file, unix:PATH or https://HOST:PORT (hxhubd), or "
        "postgresql://...; default: $HX_HUB, else the sample hub of this installation");
    cmdline::addUsageItem(text, 2, "--output FORMAT",
                          "how listings are written: " + joined(formatNames(true), ", ", " or "));
    cmdline::addUsageItem(text, 2, "-o FORMAT", "the same as --output FORMAT");
    cmdline::addUsageItem(text, 2, "--no-headers",
                          "leave out the heading line of a table or CSV listing");
    cmdline::addUsageItem(
        text, 2, "--csv-crlf",
        "end CSV lines with CRLF, as RFC 4180 has it, instead of LF (as psql --csv and "
        "sqlite3 -csv end theirs)");
    /* The service options, from the table of settings: "(default: $VARIABLE, else ...)". */
    for (const settings::Setting *row : serviceSettings()) {
        // The bracket opened here is closed in the addUsageItem call below, whichever case
        // applies. A default that is a value wins over whenUnset; with neither, the text ends
        // "(default: $VARIABLE)".
        std::string description = std::string(row->help) + " (default: $" + row->variable;
        if (row->defaultIsValue)
            description += std::string(", else ") + row->defaultShown;
        else if (row->whenUnset != nullptr)
            description += std::string(", else ") + row->whenUnset;
        cmdline::addUsageItem(text, 2, std::string("--") + row->option + " " + row->valueName,
                              description + ")");
    }
    cmdline::addUsageItem(text, 2, "-h, --help",
                          "show this text and exit; after a command, show that command's usage");
    cmdline::addUsageItem(text, 2, "--version", "show the version of hxcli and exit");
    text += "\n"
            "Commands:\n";
    for (const CommandInfo &command : commands()) {
        cmdline::addUsageItem(text, 2, synopsis(command), command.summary);
        addOptions(text, 4, command);
    }
    // Broken into lines by hand to stay within kWidth. A change to an exit code, or to the columns
    // that JSON writes as true or false, has to be carried over here.
    text += "\n"
            "Listings go to standard output, messages to standard error. When a listing\n"
            "finds nothing, a message says so and the listing is empty: nothing in a\n"
            "table, the header line in CSV, [] in JSON. JSON writes the yes-or-no\n"
            "columns (online, standardAffinity) as true or false, and as null a value\n"
            "that is neither.\n"
            "\n"
            "Exit status:\n"
            "  0     the command succeeded, also when it found nothing\n"
            "  1-63  the command's own code: 2 not authorised on the hub; 6 a server\n"
            "        that does not connect to the hub, or -n with -s; 8 a request to\n"
            "        the hub failed or its answer was unusable; 9 the node of -n has no\n"
            "        host name in the hub; 63\n"
            "        also stands for a code that does not fit\n"
            "  64    bad command line or unknown command\n"
            "  66    a TLS certificate, key or CA file named is missing or unreadable\n"
            "  69    the hub cannot be reached or opened (a hub file, PostgreSQL or\n"
            "        hxhubd alike)\n"
            "  70    the command's module or its entry cannot be loaded\n"
            "  71    the command was stopped by an internal error\n"
            "  74    the listing or other output could not be written (a broken pipe\n"
            "        ends the program without a message)\n"
            "  75    the command ran out of memory; what it reported is not what the\n"
            "        hub holds\n"
            "  78    a TLS file named cannot be used (a certificate that does not\n"
            "        parse, a key that does not match it)\n";
    return text;
}

std::string commandUsageText(const CommandInfo &command)
{
    /* The synopsis wrapped at kWidth, its options aligned after the command's name. */
    std::string text = std::string("Usage: hxcli [OPTIONS] ") + command.name;
    // One past the name, for the space before the first option: for listsystems the text is 34
    // characters long, so options start at offset 35 on every line.
    const std::size_t optionsColumn = text.size() + 1;
    // Index in `text` where the current line begins; text.size() - lineStart is that line's width
    // so far.
    std::size_t lineStart = 0;
    for (const CommandOption &option : command) {
        const std::string item = "[" + withValue(option.spellings[0], option) + "]";
        // The 1 is the space before the item. With [-t TYPE...] [-s SERVER...] [-n NODE] [-d]
        // [-ns] the line grows from 34 to 47, 62 and 72; [-d] would make it 77, so it starts a
        // second line, which ends at 45. An item too wide even for a new line is still written
        // whole.
        if (text.size() - lineStart + 1 + item.size() > kWidth) {
            text += "\n";
            lineStart = text.size();
            // One space short of the column, since the space written before the item supplies the
            // last.
            text += std::string(optionsColumn - 1, ' ');
        }
        text += " " + item;
    }
    text += "\n\n";
    std::string summary = command.summary;
    // The summary is a phrase in the command list but a sentence here. The cast is needed because
    // toupper is undefined for a negative char.
    if (!summary.empty())
        summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    text += summary + ".\n\nOptions of " + command.name + ":\n";
    addOptions(text, 2, command);
    // This paragraph names TYPE, SERVER and -n outright and is printed for whichever command is
    // asked about, so its wording depends on listsystems being the one command in the table.
    text += "\n"
            "A list of values (TYPE..., SERVER...) runs up to the next argument that\n"
            "begins with '-'; of an option given twice the first list counts, of -n\n"
            "the last node. NODE is the argument after -n, even one that begins with\n"
            "'-'. Any other argument is refused.\n"
            "\n"
            "OPTIONS are hxcli's own (--hub HUB, -o|--output FORMAT, --no-headers,\n"
            "--csv-crlf and the service options), also after the command; 'hxcli\n"
            "--help' describes them and the exit status.\n";
    return text;
}

} // namespace hx
