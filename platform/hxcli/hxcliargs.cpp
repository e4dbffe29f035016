#include "platform/hxcli/hxcliargs.h"

#include "platform/hxcli/hxcliusage.h"

#include <cstring>

namespace hx
{

namespace
{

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
            options.output = findListingFormat(value);
            if (options.output == nullptr)
                return Status::failure("unknown output format '" + value + "' (use " +
                                       outputFormatChoices() + ")");
            continue;
        }
        if (arg[0] == '-')
            return Status::failure(std::string("unknown option '") + arg + "'");
        options.commandIndex = i;
        return Status();
    }
    return Status::failure("no command given");
}

} // namespace hx
