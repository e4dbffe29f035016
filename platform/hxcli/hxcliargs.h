/*
 * hxcli's own options, the host options:
 *
 *   hxcli [--hub HUB] [-o|--output FORMAT] [--no-headers] [--csv-crlf] [SERVICE OPTIONS]
 *         COMMAND [ARGS...]
 *   hxcli --help | -h | --version
 *
 * The service options set how a served hub is reached (--tls-cert FILE, --tls-key FILE,
 * --tls-ca FILE, --hub-connect-timeout SECONDS, --hub-timeout SECONDS): they are the rows of
 * platform/settings/settings.h that hxcli takes with an option, each the setting of the
 * environment variable of its row (HX_TLS_CERT ...), which it wins over.
 *
 * They are read by the convention the three programs share (platform/cmdline/cmdoptions.h:
 * "--name=value" and "--name value", "--" ending the options, only whole names). A
 * command's own arguments follow its module's rules, which no such parser expresses
 * (hxclicommandline.h); every host option but --help and --version may also stand among
 * them, and is then read by the same rules. Of an option given more than once the last
 * counts.
 */
#ifndef PLATFORM_HXCLI_HXCLIARGS_H
#define PLATFORM_HXCLI_HXCLIARGS_H

#include "platform/base/hxstatus.h"
#include "platform/hostsvc/hxlisting.h"
#include "platform/settings/settings.h"

#include <map>
#include <string>
#include <vector>

namespace hx
{

struct CliOptions {
    bool help = false;
    bool version = false;
    bool headings = true;                  /* --no-headers clears it */
    bool csvCrlf = false;                  /* --csv-crlf: CSV lines end with CRLF, not LF */
    std::string hub;                       /* empty: not given */
    const ListingFormat *output = nullptr; /* null: not given */
    int commandIndex = 0;                  /* index of COMMAND in argv; 0 when there is none */
    /* The hub client's settings the service options give: environment variable to value
     * (hub::clientSettings reads them). */
    std::map<std::string, std::string> settings;
};

/* Reads the options before the command, from argv[1] up to the command (--help and
 * --version end the reading). A bad command line is a failure that says, for the user,
 * what is wrong; "no command given" when neither a command nor --help or --version is. */
Status parseCliOptions(int argc, char **argv, CliOptions &options);

/* Reads host options found among a command's arguments, each with its value, on top of
 * `options`. */
Status applyHostOptions(const std::vector<char *> &arguments, CliOptions &options);

/* How many arguments the host option at `argument` takes up where it stands among a
 * command's arguments: 0 when it is none (or one that is only read before the command), 1
 * for --no-headers, "--hub=HUB" and "-ojson", 2 for "--hub HUB" and "-o json" (and likewise
 * for the others). */
int hostOptionWords(const char *argument);

/* The host options that may stand among a command's arguments, their long spellings. */
std::vector<std::string> hostOptionSpellings();

/* The short spellings of the host options ("-h", "-o"). */
std::vector<std::string> hostShortOptionSpellings();

/* The service options: the rows of settings::table() that hxcli takes with an option, but
 * --hub (whose setting hxclihub.h reads), in the table's order. */
const std::vector<const settings::Setting *> &serviceSettings();

} // namespace hx

#endif /* PLATFORM_HXCLI_HXCLIARGS_H */
