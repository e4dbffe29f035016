/*
 * The hub a command runs against: the one --hub names, else HX_HUB, else the installation's
 * sample hub; and what hxcli shows of it and of its command line, its passwords masked.
 */
#ifndef PLATFORM_HXCLI_HXCLIHUB_H
#define PLATFORM_HXCLI_HXCLIHUB_H

#include "platform/base/hxstatus.h"
#include "platform/hxcli/hxcliargs.h"

#include <string>

namespace hx
{

/* The location that --hub (in `options`) or else HX_HUB names, in `location`; empty when
 * neither names one (an empty HX_HUB names none). A location written as a libpq
 * keyword=value connection string is a bad command line: the failure says where it came
 * from and which form to use, and quotes nothing of it. */
Status givenHubLocation(const CliOptions &options, std::string &location);

/* `text`, a message for the user, with every password that the command line `argv` or
 * HX_HUB holds masked (hub::hideCommandLinePasswords): a location typed where another word
 * belongs is quoted as that word. */
std::string withoutPasswords(std::string text, int argc, const char *const *argv);

} // namespace hx

#endif /* PLATFORM_HXCLI_HXCLIHUB_H */
