/* The usage texts of hxcli (--help, COMMAND --help), made from the tables they describe. */
#ifndef PLATFORM_HXCLI_HXCLIUSAGE_H
#define PLATFORM_HXCLI_HXCLIUSAGE_H

#include "platform/hxcli/hxclicommands.h"

#include <string>

namespace hx
{

/* The usage text of hxcli, ending with a newline. */
std::string usageText();

/* The usage text of one command, ending with a newline. */
std::string commandUsageText(const CommandInfo &command);

/* What --version prints: "hxcli VERSION\n". */
std::string versionText();

/* The names of the output formats in words: "table, csv or json". */
std::string outputFormatChoices();

} // namespace hx

#endif /* PLATFORM_HXCLI_HXCLIUSAGE_H */
