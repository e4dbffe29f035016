#include "platform/hxcli/hxcliargs.h"

#include <cstring>

namespace hx
{

namespace
{

bool parseFormat(const std::string &name, OutputFormat &format)
{
    if (name == "table")
        format = OutputFormat::Table;
    else if (name == "csv")
        format = OutputFormat::Csv;
    else if (name == "json")
        format = OutputFormat::Json;
    else
        return false;
    return true;
}

/* Matches "--name VALUE" and "--name=VALUE"; advances i past the value. */
Status takeValue(int argc, char **argv, int &i, const char *name, std::string &value, bool &matched)
{
    const std::size_t n = std::strlen(name);
    const char *arg = argv[i];
    matched = false;
    if (std::strncmp(arg, name, n) != 0 || (arg[n] != '\0' && arg[n] != '='))
        return Status();
    matched = true;
    if (arg[n] == '=')
        value = arg + n + 1;
    else if (i + 1 < argc)
        value = argv[++i];
    else
        return Status::failure(std::string("option ") + name + " needs a value");
    if (value.empty())
        return Status::failure(std::string("option ") + name + " needs a non-empty value");
    return Status();
}

} // namespace

Status parseCliOptions(int argc, char **argv, CliOptions &options)
{
    options = CliOptions();
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.help = true;
            return Status();
        }
        bool matched = false;
        std::string value;
        if (Status s = takeValue(argc, argv, i, "--hub", value, matched); !s.ok())
            return s;
        if (matched) {
            options.hub = value;
            continue;
        }
        if (Status s = takeValue(argc, argv, i, "--output", value, matched); !s.ok())
            return s;
        if (matched) {
            if (!parseFormat(value, options.output))
                return Status::failure("unknown output format '" + value +
                                       "' (use table, csv or json)");
            continue;
        }
        if (arg[0] == '-')
            return Status::failure(std::string("unknown option '") + arg + "'");
        options.commandIndex = i;
        return Status();
    }
    return Status::failure("no command given");
}

std::string usageText()
{
    return "Usage: hxcli [--hub FILE] [--output table|csv|json] COMMAND [ARGS...]\n"
           "       hxcli --help\n"
           "\n"
           "Runs one command against a hub file.\n"
           "\n"
           "Options:\n"
           "  --hub FILE       the hub to use; default: $HX_HUB, else the sample hub\n"
           "                   of this installation\n"
           "  --output FORMAT  how listings are written: table (aligned columns, the\n"
           "                   default), csv (RFC 4180) or json (an array of objects)\n"
           "  --help           show this text\n"
           "\n"
           "Commands:\n"
           "  listsystems [-t TYPE...] [-s SERVER...] [-n NODE] [-d] [-ns]\n"
           "                   list the managed systems the hub knows\n"
           "\n"
           "Listings go to standard output, messages to standard error.\n"
           "\n"
           "Exit status:\n"
           "  0-63  the command's own code (0: success; 2: not authorised; 6: unknown\n"
           "        server or conflicting options; 8: request or answer failed; 9: no\n"
           "        such system); 63 also stands for a code that does not fit\n"
           "  64    bad command line or unknown command\n"
           "  69    the hub cannot be opened\n"
           "  70    the command's module or its entry cannot be loaded\n"
           "  71    the command was stopped by an internal error\n";
}

} // namespace hx
