/*
 * Constant tables describe the commands, and two linear searches look names and option spellings
 * up in them. The searches return pointers into these tables, not copies, so a result stays valid
 * for the whole run and can be compared by address, as listingColumns does to tell which option an
 * argument spelled.
 */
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
     "only systems of these product codes (compared in upper case)",
     nullptr},
    {{"-s", "--server", "--servers"},
     OptionValues::List,
     "SERVER",
     true,
     "only systems that report through these remote servers, with the systems "
     "behind their subnode agents",
     nullptr},
    {{"-n", "--node"},
     OptionValues::One,
     "NODE",
     true,
     "only systems on the host of this node (an operating-system agent); not "
     "with -s",
     nullptr},
    {{"-d", "--detail"},
     OptionValues::None,
     nullptr,
     false,
     "a fifth column: Yes when a system's affinity is its product's standard "
     "one, else No",
     "014U"},
    {{"-ns", "--nonstandard"},
     OptionValues::None,
     nullptr,
     false,
     "only systems whose affinity is not standard",
     nullptr},
};

/* Name, product, version, online status. */
const CommandListing kListSystemsListing = {
    "hxosystemsUsg.xml", {"001U", "002U", "003U", "008U"}, 4};

// The option count comes from std::size, so a new row in the option table is picked up without
// editing this one.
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
    // Whole strings are compared, so "-ns" is not read as "-n" plus a letter. The first match in
    // table order wins, so spellings within a command must stay distinct.
    for (const CommandOption &option : command)
        for (const char *spelling : option.spellings) {
            // A null ends the list, so spellings must fill the array from the front.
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
