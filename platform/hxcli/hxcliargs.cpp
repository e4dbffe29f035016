/*
 * Turns command-line words into CliOptions through one getopt_long loop, which serves both the
 * options before the command and those found among its arguments. The second reading works on top
 * of the first one's result, so a later value replaces an earlier one. One option table drives the
 * parsing, the spelling suggestions and the test for host options among a command's words. The
 * loop uses getopt_long's global state (optind, optarg), so one reading must end before another
 * starts.
 */
#include "platform/hxcli/hxcliargs.h"

#include "platform/hxcli/hxclisuggest.h"
#include "platform/hxcli/hxcliusage.h"

#include <cstdlib>
#include <cstring>
#include <getopt.h>

namespace hx
{

namespace
{

// The long-only codes start above the range of a character, so they cannot clash with 'h' or with
// the '?' and ':' that getopt_long returns for errors.
enum OptionCode {
    kHub = 1000,
    kOutput,
    kNoHeaders,
    kTlsCert,
    kTlsKey,
    kTlsCa,
    kConnectTimeout,
    kHubTimeout,
    kVersion,
    kHelp = 'h'
};

/* Every host option. All but the last two may also stand among a command's arguments. */
const option kLongOptions[] = {
    {"hub", required_argument, nullptr, kHub},
    {"output", required_argument, nullptr, kOutput},
    {"no-headers", no_argument, nullptr, kNoHeaders},
    {"tls-cert", required_argument, nullptr, kTlsCert},
    {"tls-key", required_argument, nullptr, kTlsKey},
    {"tls-ca", required_argument, nullptr, kTlsCa},
    {"hub-connect-timeout", required_argument, nullptr, kConnectTimeout},
    {"hub-timeout", required_argument, nullptr, kHubTimeout},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// Counts the leading table entries, "hub" to "hub-timeout". A new option meant for use after the
// command goes before "help", and this number grows with it.
constexpr std::size_t kOptionsAfterCommand = 8;

/* The setting of the hub client that a service option stands for (docs/hub-service.md). */
const char *settingOf(int code)
{
    switch (code) {
    case kTlsCert: return "HX_TLS_CERT";
    case kTlsKey: return "HX_TLS_KEY";
    case kTlsCa: return "HX_TLS_CA";
    case kConnectTimeout: return "HX_HUB_CONNECT_TIMEOUT";
    case kHubTimeout: return "HX_HUB_TIMEOUT";
    default: return nullptr;
    }
}

/* A timeout: a positive number of seconds. */
bool isSeconds(const std::string &text)
{
    char *end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // Some text must be read and none left over, so "5s" and "" fail while "2.5" passes. NaN fails
    // the comparisons, and infinity exceeds the limit of one day.
    return end != text.c_str() && *end == '\0' && seconds > 0 && seconds <= 86400;
}

/* "--name" of "--name" or "--name=value"; empty for anything else. */
std::string longName(const char *argument)
{
    // A bare "--" gives the empty string too, as it ends the options and names none.
    if (std::strncmp(argument, "--", 2) != 0 || argument[2] == '\0')
        return "";
    const char *eq = std::strchr(argument, '=');
    return eq != nullptr ? std::string(argument, static_cast<std::size_t>(eq - argument))
                         : std::string(argument);
}

std::vector<std::string> allSpellings()
{
    std::vector<std::string> spellings = {"-h"};
    for (const option *o = kLongOptions; o->name != nullptr; ++o)
        spellings.push_back(std::string("--") + o->name);
    return spellings;
}

const option *optionNamed(const std::string &name)
{
    for (const option *o = kLongOptions; o->name != nullptr; ++o)
        if (name == std::string("--") + o->name)
            return o;
    return nullptr;
}

Status unknownOption(const char *argument)
{
    const std::string name = longName(argument);
    // The two differ only when "=value" was cut off, as in "--help=x", where the name is known but
    // the value is the mistake.
    if (!name.empty() && name != argument) {
        const option *o = optionNamed(name);
        if (o != nullptr && o->has_arg == no_argument)
            return Status::failure("option " + name + " takes no value");
    }
    // Suggestions compare the name without its value, so "--hbu=a.db" is matched as "--hbu".
    return Status::failure(std::string("unknown option '") + argument + "'" +
                           didYouMean(name.empty() ? argument : name, allSpellings()));
}

Status takeValue(const char *name, const char *value, std::string &out)
{
    // An empty value is refused because CliOptions uses an empty hub to mean that none was given.
    if (value[0] == '\0')
        return Status::failure(std::string("option --") + name + " needs a non-empty value");
    out = value;
    return Status();
}

/* Reads argv[1...] with getopt_long up to the first argument that is no option (the
 * command), which it leaves at index `stoppedAt`. */
Status readOptions(int argc, char **argv, CliOptions &options, int &stoppedAt)
{
    /* '+': stop at the command, whose arguments are its own; ':' report a missing value
     * apart from an unknown option. getopt_long is reset for every reading (optind 0). */
    opterr = 0;
    optind = 0;
    for (;;) {
        // Remembered before the call, which moves optind on, so that messages can quote the word
        // being read. While optind is still 0, reading starts at word 1.
        const int at = optind == 0 ? 1 : optind;
        // Stays -1 for the short "-h", which has no long name to compare below.
        int index = -1;
        const int code = getopt_long(argc, argv, "+:h", kLongOptions, &index);
        if (code == -1)
            break;
        const char *argument = at < argc ? argv[at] : "";
        if (code == '?')
            return unknownOption(argument);
        if (code == ':')
            return Status::failure("option " + longName(argument) + " needs a value");
        /* getopt_long takes a unique abbreviation for the whole name; only the whole name
         * counts here. */
        if (index >= 0 && longName(argument) != std::string("--") + kLongOptions[index].name)
            return unknownOption(argument);
        std::string value;
        switch (code) {
        // Help and version end the reading at once, so words after them are not checked and
        // stoppedAt keeps the caller's value.
        case kHelp: options.help = true; return Status();
        case kVersion: options.version = true; return Status();
        case kNoHeaders: options.headings = false; break;
        case kHub:
            if (Status s = takeValue("hub", optarg, value); !s.ok())
                return s;
            options.hub = value;
            break;
        case kOutput:
            if (Status s = takeValue("output", optarg, value); !s.ok())
                return s;
            options.output = findListingFormat(value);
            if (options.output == nullptr)
                return Status::failure("unknown output format '" + value + "' (use " +
                                       outputFormatChoices() + ")");
            break;
        case kTlsCert:
        case kTlsKey:
        case kTlsCa:
        case kConnectTimeout:
        case kHubTimeout:
            if (Status s = takeValue(kLongOptions[index].name, optarg, value); !s.ok())
                return s;
            if ((code == kConnectTimeout || code == kHubTimeout) && !isSeconds(value))
                return Status::failure("option --" + std::string(kLongOptions[index].name) +
                                       " needs a number of seconds, not '" + value + "'");
            // Assigning through the map lets the last of several equal options win. The cases
            // above are those for which settingOf returns a name, not null.
            options.settings[settingOf(code)] = value;
            break;
        default: return unknownOption(argument);
        }
    }
    stoppedAt = optind;
    return Status();
}

} // namespace

Status parseCliOptions(int argc, char **argv, CliOptions &options)
{
    options = CliOptions();
    int stoppedAt = argc;
    if (Status s = readOptions(argc, argv, options, stoppedAt); !s.ok())
        return s;
    // Tested before the missing command, since "hxcli --help" is complete without one.
    if (options.help || options.version)
        return Status();
    if (stoppedAt >= argc)
        return Status::failure("no command given");
    // At least 1, because reading starts after the program name, which leaves 0 free to mean no
    // command.
    options.commandIndex = stoppedAt;
    return Status();
}

Status applyHostOptions(const std::vector<char *> &arguments, CliOptions &options)
{
    // Fills argv[0], which getopt_long skips; without it the first option would be lost.
    static char program[] = "hxcli";
    std::vector<char *> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    int stoppedAt = 0;
    // The closing null is not counted: "--hub" and "a.db" make four entries and an argc of 3, and
    // a full reading stops at 3.
    const int argc = static_cast<int>(argv.size() - 1);
    if (Status s = readOptions(argc, argv.data(), options, stoppedAt); !s.ok())
        return s;
    /* Only options are passed in; a word left over would be a value that was not taken. */
    if (stoppedAt < argc)
        return Status::failure(std::string("unexpected argument '") + argv[stoppedAt] + "'");
    return Status();
}

int hostOptionWords(const char *argument)
{
    const std::string name = longName(argument);
    for (std::size_t i = 0; i < kOptionsAfterCommand; ++i) {
        if (name != std::string("--") + kLongOptions[i].name)
            continue;
        // The name equals the whole argument only when no "=value" is attached, so "--hub" takes 2
        // words and "--hub=a.db" takes 1. The 2 is given without knowing whether another word
        // follows. "--no-headers=x" also counts as 1 and is refused later, when readOptions parses
        // it.
        return kLongOptions[i].has_arg == required_argument && name == argument ? 2 : 1;
    }
    return 0;
}

std::vector<std::string> hostOptionSpellings()
{
    std::vector<std::string> spellings;
    // The same leading entries that hostOptionWords accepts, so the spellings offered and those
    // recognised stay in step.
    for (std::size_t i = 0; i < kOptionsAfterCommand; ++i)
        spellings.push_back(std::string("--") + kLongOptions[i].name);
    return spellings;
}

} // namespace hx
