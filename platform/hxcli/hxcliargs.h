/*
 * The command line of hxcli: [--hub FILE] [--output FORMAT] COMMAND [ARGS...], or --help.
 * Options stand before the command; everything from the command on belongs to it.
 */
#ifndef PLATFORM_HXCLI_HXCLIARGS_H
#define PLATFORM_HXCLI_HXCLIARGS_H

#include "platform/base/hxstatus.h"
#include "platform/hostsvc/hxlisting.h"

#include <string>

namespace hx
{

struct CliOptions {
    bool help = false;
    std::string hub;                       /* empty: not given */
    const ListingFormat *output = nullptr; /* null: not given */
    int commandIndex = 0;                  /* index of COMMAND in argv; 0 when there is none */
};

/* Reads the options. A bad command line is a failure that says, for the user, what is wrong. */
Status parseCliOptions(int argc, char **argv, CliOptions &options);

} // namespace hx

#endif /* PLATFORM_HXCLI_HXCLIARGS_H */
