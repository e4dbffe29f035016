/*
 * The commands hxcli knows, the module that carries each and the entry it calls. Only
 * these names are ever resolved in a module, so a command line cannot reach any other
 * function the module exports.
 */
#ifndef PLATFORM_HXCLI_HXCLICOMMANDS_H
#define PLATFORM_HXCLI_HXCLICOMMANDS_H

namespace hx {

struct CommandInfo {
    const char *name;        /* as typed after the options */
    const char *moduleFile;  /* in the installation's lib/ */
    const char *entry;       /* resolved by name in the module */
    const char *messageFile; /* where the command's message references are catalogued */
};

/* The command called `name`, or null. */
const CommandInfo *findCommand(const char *name);

} // namespace hx

#endif /* PLATFORM_HXCLI_HXCLICOMMANDS_H */
