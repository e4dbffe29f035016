/* What hxcli, hxhub and hxhubd say of a command line they refuse, the same way each. */
#ifndef PLATFORM_CMDLINE_CMDUSAGE_H
#define PLATFORM_CMDLINE_CMDUSAGE_H

#include <string>
#include <vector>

namespace cmdline
{

/* Writes "PROGRAM: [COMMAND: ]WHY" and "Try 'PROGRAM [COMMAND ]--help' for more
 * information." to standard error; `command` null or empty for the program's own options.
 * Returns kExitUsage (cmdexit.h). `why` must already have its passwords masked. */
int usageError(const char *program, const char *command, const std::string &why);

/* "unknown command 'TYPED'", with a "did you mean" among `names`. */
std::string unknownCommand(const std::string &typed, const std::vector<std::string> &names);

/* Adds `label` at `indent` and `description` beside it from column 19 on (on the next line
 * when the label leaves no room), wrapped at word boundaries to 74 columns: a usage text's
 * item, readable in an 80-column terminal. */
void addUsageItem(std::string &text, std::size_t indent, const std::string &label,
                  const std::string &description);

} // namespace cmdline

#endif /* PLATFORM_CMDLINE_CMDUSAGE_H */
