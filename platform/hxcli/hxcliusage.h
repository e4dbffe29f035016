/* The usage text of hxcli (--help), made from the tables it describes. */
#ifndef PLATFORM_HXCLI_HXCLIUSAGE_H
#define PLATFORM_HXCLI_HXCLIUSAGE_H

#include <string>

namespace hx
{

/* The usage text, ending with a newline. */
std::string usageText();

/* The names of the output formats in words: "table, csv or json". */
std::string outputFormatChoices();

} // namespace hx

#endif /* PLATFORM_HXCLI_HXCLIUSAGE_H */
