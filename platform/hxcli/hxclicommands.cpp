/*
 * Holds the table of commands as constant data and searches it front to back; the CommandInfo
 * pointers handed out point into that table, so they stay valid until the program ends and are not
 * freed.
 */
#include "platform/hxcli/hxclicommands.h"

// kListSystemsOptions and kListSystemsListing, made from the module's vrx/cli/listsystems.options.
#include "platform/hxcli/hxclilistsystemsoptions.h"

#include <cstring>
#include <iterator>
#include <strings.h>

namespace hx
{

namespace
{

const CommandInfo kCommands[] = {
    {"listsystems", "libvrxcli.so", "listsystems", "hxolistsystemsErr.xml",
     "list the managed systems the hub knows", kListSystemsOptions, std::size(kListSystemsOptions),
     &kListSystemsListing},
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
    // Options are tried in table order, so the first match wins where two options share a
    // spelling.
    for (const CommandOption &option : command)
        for (const char *spelling : option.spellings) {
            // Unused spellings follow the used ones as nulls, which must not reach strcmp.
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
