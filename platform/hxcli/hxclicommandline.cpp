#include "platform/hxcli/hxclicommandline.h"

#include "platform/hxcli/hxcliargs.h"
#include "platform/cmdline/cmdsuggest.h"

#include <cstring>

namespace hx
{

namespace
{

bool isHelp(const char *argument)
{
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

/* Every spelling a mistyped option could have meant: the command's, then the host's. */
std::vector<std::string> knownSpellings(const CommandInfo &command)
{
    std::vector<std::string> spellings;
    for (const CommandOption &option : command)
        for (const char *spelling : option.spellings)
            if (spelling != nullptr)
                spellings.emplace_back(spelling);
    for (const std::string &spelling : hostOptionSpellings())
        spellings.push_back(spelling);
    for (const std::string &spelling : hostShortOptionSpellings())
        spellings.push_back(spelling);
    spellings.emplace_back("--help");
    return spellings;
}

/* Why an argument that begins with '-' and spells no option is refused. */
std::string unknownOption(const CommandInfo &command, const std::string &argument)
{
    std::string why = "unknown option '" + argument + "'";
    /* "--type=wv": the module takes no value after '='. */
    const std::size_t eq = argument.find('=');
    if (eq != std::string::npos) {
        const std::string name = argument.substr(0, eq);
        if (const CommandOption *option = findOption(command, name.c_str())) {
            if (option->values == OptionValues::None)
                return why + " (" + name + " takes no value)";
            return why + " (did you mean '" + name + " " + argument.substr(eq + 1) + "'?)";
        }
    }
    return why + didYouMean(argument, knownSpellings(command));
}

/* Why a word that no option takes as its value is refused. */
std::string strayWord(const CommandInfo &command, const std::string &word)
{
    std::string why = "unexpected argument '" + word + "': no option takes it as a value";
    for (const char *dashes : {"-", "--"}) {
        const std::string asOption = dashes + word;
        if (const CommandOption *option = findOption(command, asOption.c_str()))
            return why + " (did you mean '" + option->spellings[0] + "'?)";
    }
    return why;
}

} // namespace

Status checkCommandLine(const CommandInfo &command, const std::vector<char *> &arguments,
                        CommandLine &line)
{
    line = CommandLine();
    const std::size_t count = arguments.size();

    /* Which arguments are the host's. The argument after one that spells a One option is
     * that option's value whatever it is, as the module reads it. */
    std::vector<bool> ofCommand(count, false);
    bool valueOfOne = false;
    for (std::size_t i = 0; i < count; ++i) {
        const char *argument = arguments[i];
        if (!valueOfOne) {
            if (const int words = hostOptionWords(argument); words > 0) {
                line.hostArguments.push_back(arguments[i]);
                if (words == 2 && i + 1 < count)
                    line.hostArguments.push_back(arguments[++i]);
                continue;
            }
            if (isHelp(argument)) {
                line.help = true;
                return Status();
            }
        }
        ofCommand[i] = true;
        const CommandOption *option = findOption(command, argument);
        valueOfOne = option != nullptr && option->values == OptionValues::One;
    }

    /* Which of the command's arguments the module gives a meaning to: the spellings of its
     * options and their values, found as the module finds them, every occurrence (of a
     * repeated option the module heeds one, and ignores the others with their values). A
     * host option ends a list: it begins with '-'. */
    std::vector<bool> meant(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        if (!ofCommand[i])
            continue;
        const CommandOption *option = findOption(command, arguments[i]);
        if (option == nullptr)
            continue;
        meant[i] = true;
        if (option->values == OptionValues::One && i + 1 < count)
            meant[i + 1] = true;
        if (option->values == OptionValues::List)
            for (std::size_t v = i + 1; v < count && arguments[v][0] != '-'; ++v)
                meant[v] = true;
    }

    for (std::size_t i = 0; i < count; ++i) {
        if (!ofCommand[i])
            continue;
        if (!meant[i])
            return Status::failure(arguments[i][0] == '-' ? unknownOption(command, arguments[i])
                                                          : strayWord(command, arguments[i]));
        line.commandArguments.push_back(arguments[i]);
    }
    return Status();
}

std::vector<std::string> listingColumns(const CommandInfo &command,
                                        const std::vector<char *> &commandArguments)
{
    std::vector<std::string> keys;
    if (command.listing == nullptr)
        return keys;
    for (std::size_t c = 0; c < command.listing->columnCount; ++c)
        keys.emplace_back(command.listing->columns[c]);
    for (const CommandOption &option : command) {
        if (option.column == nullptr)
            continue;
        for (const char *argument : commandArguments)
            if (findOption(command, argument) == &option) {
                keys.emplace_back(option.column);
                break;
            }
    }
    return keys;
}

} // namespace hx
