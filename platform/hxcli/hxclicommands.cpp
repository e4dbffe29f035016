#include "platform/hxcli/hxclicommands.h"

#include <cstring>
#include <iterator>
#include <strings.h>

namespace hx
{

namespace
{

const CommandOption kListSystemsOptions[] = {
    {{"-t", "--type", "--types"},
     OptionValues::List,
     "TYPE",
     true,
     "only systems of these product codes"},
    {{"-s", "--server", "--servers"},
     OptionValues::List,
     "SERVER",
     true,
     "only systems that report through these remote servers"},
    {{"-n", "--node"},
     OptionValues::One,
     "NODE",
     true,
     "only systems on the host of this node; not with -s"},
    {{"-d", "--detail"},
     OptionValues::None,
     nullptr,
     false,
     "a fifth column: whether each system's affinity is its product's standard one"},
    {{"-ns", "--nonstandard"},
     OptionValues::None,
     nullptr,
     false,
     "only systems whose affinity is not standard"},
};

const CommandInfo kCommands[] = {
    {"listsystems", "libvrxcli.so", "listsystems", "hxolistsystemsErr.xml",
     "list the managed systems the hub knows", kListSystemsOptions, std::size(kListSystemsOptions)},
};

} // namespace

CommandList commands()
{
    return {kCommands, std::size(kCommands)};
}

const CommandInfo *findCommand(const char *name)
{
    for (const CommandInfo &command : kCommands)
        if (std::strcmp(command.name, name) == 0)
            return &command;
    return nullptr;
}

const CommandOption *findOption(const CommandInfo &command, const char *argument)
{
    for (const CommandOption &option : command)
        for (const char *spelling : option.spellings) {
            if (spelling == nullptr)
                break;
            const int differs = option.ignoreCase ? strcasecmp(spelling, argument)
                                                  : std::strcmp(spelling, argument);
            if (differs == 0)
                return &option;
        }
    return nullptr;
}

} // namespace hx
