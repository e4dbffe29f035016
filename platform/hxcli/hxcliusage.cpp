#include "platform/hxcli/hxcliusage.h"

#include "platform/hostsvc/hxlisting.h"
#include "platform/hxcli/hxclicommands.h"

#include <cstddef>
#include <sstream>
#include <vector>

namespace hx
{

namespace
{

/* Descriptions start in this column and lines end by this width, so that the text reads in
 * an 80-column terminal with room to spare. */
constexpr std::size_t kDescriptionColumn = 19;
constexpr std::size_t kWidth = 74;

/* The items with `separator` between them, `lastSeparator` before the last: "a, b or c". */
std::string joined(const std::vector<std::string> &items, const char *separator,
                   const char *lastSeparator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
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

/* Adds `label` at `indent` and `description` beside it from kDescriptionColumn on, or on
 * the next line when the label leaves no room; the description is wrapped at word
 * boundaries to kWidth. */
void addItem(std::string &text, std::size_t indent, const std::string &label,
             const std::string &description)
{
    std::string line(indent, ' ');
    line += label;
    if (line.size() + 2 > kDescriptionColumn) {
        text += line + "\n";
        line.clear();
    }
    line.resize(kDescriptionColumn, ' ');
    const std::size_t lineStart = line.size();
    std::istringstream words(description);
    for (std::string word; words >> word;) {
        if (line.size() > lineStart && line.size() + 1 + word.size() > kWidth) {
            text += line + "\n";
            line.assign(kDescriptionColumn, ' ');
        }
        if (line.size() > lineStart)
            line += ' ';
        line += word;
    }
    text += line + "\n";
}

/* "-t TYPE...", "-n NODE", "-d". */
std::string withValue(const char *spelling, const CommandOption &option)
{
    std::string out = spelling;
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
        const bool last = i + 1 == CommandOption::kMaxSpellings || !option.spellings[i + 1];
        out += i > 0 ? ", " : "";
        out += last ? withValue(option.spellings[i], option) : option.spellings[i];
    }
    return out;
}

} // namespace

std::string outputFormatChoices()
{
    return joined(formatNames(false), ", ", " or ");
}

std::string usageText()
{
    std::string text = "Usage: hxcli [--hub FILE] [--output " +
                       joined(formatNames(false), "|", "|") +
                       "] COMMAND [ARGS...]\n"
                       "       hxcli --help\n"
                       "\n"
                       "Runs one command against a hub file.\n"
                       "\n"
                       "Options:\n";
    addItem(text, 2, "--hub FILE",
            "the hub to use; default: $HX_HUB, else the sample hub of this installation");
    addItem(text, 2, "--output FORMAT",
            "how listings are written: " + joined(formatNames(true), ", ", " or "));
    addItem(text, 2, "--help", "show this text");
    text += "\n"
            "Commands:\n";
    for (const CommandInfo &command : commands()) {
        std::string synopsis = command.name;
        for (const CommandOption &option : command)
            synopsis += " [" + withValue(option.spellings[0], option) + "]";
        addItem(text, 2, synopsis, command.summary);
        for (const CommandOption &option : command)
            addItem(text, 4, optionLabel(option),
                    std::string(option.description) +
                        (option.ignoreCase ? "; the option in any letter case" : ""));
    }
    text += "\n"
            "Listings go to standard output, messages to standard error.\n"
            "\n"
            "Exit status:\n"
            "  0-63  the command's own code (0: success; 2: not authorised; 6: unknown\n"
            "        server or conflicting options; 8: request or answer failed; 9: no\n"
            "        such system); 63 also stands for a code that does not fit\n"
            "  64    bad command line or unknown command\n"
            "  69    the hub cannot be opened\n"
            "  70    the command's module or its entry cannot be loaded\n"
            "  71    the command was stopped by an internal error\n";
    return text;
}

} // namespace hx
