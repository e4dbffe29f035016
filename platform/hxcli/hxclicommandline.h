/*
 * The check of a command's arguments, made before its module is called.
 *
 * The module reads its arguments by the rules of its options in the command table: a flag
 * (OptionValues::None) counts wherever it stands, also as another option's value; a One
 * option takes the argument after it, whatever it is; a List option the arguments after it
 * up to the next one that begins with '-'. Anything else the module would ignore without a
 * word, and this check refuses it instead: an argument that begins with '-' and spells no
 * option (-x, --bogus, --type=wv, -D), and a word that no option takes as a value.
 *
 * Host options (--hub HUB, -o/--output FORMAT, --no-headers, ...; hxcliargs.h) may stand
 * among the arguments, except as the value of a One option. They are taken out with their values,
 * and the module sees the rest unchanged and in order. Like every argument that begins with
 * '-', a host option ends a list of values, so a word after it is refused rather than
 * joined to the list before it ("-t wv --output json yb"). -h and --help ask for the
 * command's usage.
 */
#ifndef PLATFORM_HXCLI_HXCLICOMMANDLINE_H
#define PLATFORM_HXCLI_HXCLICOMMANDLINE_H

#include "platform/base/hxstatus.h"
#include "platform/hxcli/hxclicommands.h"

#include <string>
#include <vector>

namespace hx
{

struct CommandLine {
    std::vector<char *> commandArguments; /* what the module sees after the command's name */
    std::vector<char *> hostArguments;    /* the host options found, with their values */
    bool help = false;                    /* -h or --help: the rest was not checked */
};

/* Sorts `arguments` (those after the command's name) into `line`. A refusal names the first
 * argument refused, with a "did you mean" where a spelling is close. */
Status checkCommandLine(const CommandInfo &command, const std::vector<char *> &arguments,
                        CommandLine &line);

/* The heading keys of the listing that the command writes for `commandArguments`: the
 * listing's own columns, then those that its options add. Empty for a command without a
 * listing. */
std::vector<std::string> listingColumns(const CommandInfo &command,
                                        const std::vector<char *> &commandArguments);

} // namespace hx

#endif /* PLATFORM_HXCLI_HXCLICOMMANDLINE_H */
