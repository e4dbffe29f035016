/*
 * Builds the texts about a refused command line and the aligned items of a usage text. Only
 * usageError prints; the other functions return or extend a string, and nothing is shared between
 * calls.
 */
#include "platform/cmdline/cmdusage.h"

#include "platform/cmdline/cmdexit.h"
#include "platform/cmdline/cmdsuggest.h"

#include <cstdio>
#include <sstream>

namespace cmdline
{

namespace
{

constexpr std::size_t kDescriptionColumn = 19;
constexpr std::size_t kWidth = 74;

} // namespace

int usageError(const char *program, const char *command, const std::string &why)
{
    const bool ofCommand = command != nullptr && command[0] != '\0';
    const std::string prefix = ofCommand ? std::string(program) + " " + command : program;
    std::fprintf(stderr, "%s: %s%s%s\nTry '%s --help' for more information.\n", program,
                 ofCommand ? command : "", ofCommand ? ": " : "", why.c_str(), prefix.c_str());
    return kExitUsage;
}

std::string unknownCommand(const std::string &typed, const std::vector<std::string> &names)
{
    return "unknown command '" + typed + "'" + hx::didYouMean(typed, names);
}

void addUsageItem(std::string &text, std::size_t indent, const std::string &label,
                  const std::string &description)
{
    std::string line(indent, ' ');
    line += label;
    // At least two blanks must separate label and description: at indent 2, a label of 15
    // characters stays (2 + 15 + 2 = 19), one of 16 gets its own line.
    if (line.size() + 2 > kDescriptionColumn) {
        text += line + "\n";
        line.clear();
    }
    line.resize(kDescriptionColumn, ' ');
    const std::size_t lineStart = line.size();
    std::istringstream words(description);
    for (std::string word; words >> word;) {
        // The first word on a line is placed whatever its length, so one longer than 55 characters
        // runs past the width instead of leaving an empty line before it.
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

} // namespace cmdline
