#include "platform/hxcli/hxclicommands.h"

#include <cstring>

namespace hx {

namespace {

const CommandInfo kCommands[] = {
    {"listsystems", "libvrxcli.so", "listsystems", "hxolistsystemsErr.xml"},
};

} // namespace

const CommandInfo *findCommand(const char *name)
{
    for (const CommandInfo &command : kCommands)
        if (std::strcmp(command.name, name) == 0)
            return &command;
    return nullptr;
}

} // namespace hx
