/*
 * Turns hxcli's host options into a CliOptions, wherever they stand on the command line. One table
 * of options serves arguments after the command, and a copy of it with --help and --version added
 * serves those before. Both tables go through the same reader, which hands each option it
 * recognizes to takeOption to be checked and stored. parseCliOptions must run first because it
 * resets the result; applyHostOptions then adds to it, so a later option overrides an earlier one.
 * The remaining functions answer questions about the same tables for the check of the command's
 * arguments.
 */
#include "platform/hxcli/hxcliargs.h"

#include "platform/cmdline/cmdoptions.h"
#include "platform/hxcli/hxcliusage.h"
#include "platform/settings/settings.h"

#include <cstdlib>

namespace hx
{

namespace
{

// kSetting must stay last: codes from it upward are row indexes, so a constant placed after it
// would collide with a service option.
enum OptionCode {
    kHub,
    kOutput,
    kNoHeaders,
    kCsvCrlf,
    kHelp,
    kVersion,
    /* The service options: kSetting + the index of their row in serviceSettings(). */
    kSetting,
};

/* The setting a service option stands for; null for any other option. */
const settings::Setting *settingOf(int code)
{
    if (code < kSetting)
        return nullptr;
    return serviceSettings().at(static_cast<std::size_t>(code - kSetting));
}

/* The host options that may also stand among a command's arguments: hxcli's own, then the
 * service options. */
const std::vector<cmdline::Option> &optionsAfterCommand()
{
    static const std::vector<cmdline::Option> options = [] {
        std::vector<cmdline::Option> all = {
            {"hub", 0, true, kHub, false},
            {"output", 'o', true, kOutput, false},
            {"no-headers", 0, false, kNoHeaders, false},
            {"csv-crlf", 0, false, kCsvCrlf, false},
        };
        const std::vector<const settings::Setting *> &service = serviceSettings();
        // The code carries the row index: with kSetting at 6, the row at index 2 gets code 8, and
        // settingOf(8) subtracts 6 to find it again.
        for (std::size_t i = 0; i < service.size(); ++i)
            all.push_back({service[i]->option, 0, true, kSetting + static_cast<int>(i), false});
        return all;
    }();
    return options;
}

/* Every host option: those above, --help and --version. */
const std::vector<cmdline::Option> &everyOption()
{
    static const std::vector<cmdline::Option> options = [] {
        std::vector<cmdline::Option> all = optionsAfterCommand();
        all.push_back({"help", 'h', false, kHelp, true});
        all.push_back({"version", 0, false, kVersion, true});
        return all;
    }();
    return options;
}

/* A timeout: a positive number of seconds. */
bool isSeconds(const std::string &text)
{
    char *end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // Refuses text with no number, trailing characters ("30s"), zero, negatives, NaN and infinity.
    // Fractions such as "0.5" pass, and so does 86400 itself.
    return end != text.c_str() && *end == '\0' && seconds > 0 && seconds <= 86400;
}

/* Sets in `options` what one host option says. */
Status takeOption(CliOptions &options, const cmdline::Option &option, const std::string &spelled,
                  const std::string &value)
{
    // "--hub=" has to fail here: an empty hub in CliOptions means that none was given, so the
    // mistake would otherwise go unnoticed.
    if (option.takesValue && value.empty())
        return Status::failure("option " + spelled + " needs a non-empty value");
    switch (option.id) {
    case kHelp: options.help = true; break;
    case kVersion: options.version = true; break;
    case kNoHeaders: options.headings = false; break;
    case kCsvCrlf: options.csvCrlf = true; break;
    case kHub: options.hub = value; break;
    case kOutput:
        options.output = findListingFormat(value);
        if (options.output == nullptr)
            return Status::failure("unknown output format '" + value + "' (use " +
                                   outputFormatChoices() + ")");
        break;
    default: {
        // Only codes from kSetting upward arrive here, so the setting is not null. A new code
        // below kSetting needs its own case above, or this would dereference null.
        const settings::Setting *setting = settingOf(option.id);
        if (setting->kind == settings::Kind::kSeconds && !isSeconds(value))
            return Status::failure("option " + spelled + " needs a number of seconds, not '" +
                                   value + "'");
        // Assignment, unlike insert, replaces an earlier value, which makes the last occurrence
        // count.
        options.settings[setting->variable] = value;
        break;
    }
    }
    return Status();
}

/* Reads `args` from `first` on with `known`, up to the first argument that is no option
 * (the command), whose index goes to `stoppedAt`. */
Status readOptions(const std::vector<const char *> &args, std::size_t first,
                   const std::vector<cmdline::Option> &known, CliOptions &options,
                   std::size_t &stoppedAt)
{
    std::vector<std::string> none;
    return cmdline::readOptions(
        args, first, known, cmdline::Operands::kEndOptions,
        [&options](const cmdline::Option &option, const std::string &spelled, const char *value) {
            return takeOption(options, option, spelled, value);
        },
        stoppedAt, none);
}

} // namespace

const std::vector<const settings::Setting *> &serviceSettings()
{
    static const std::vector<const settings::Setting *> rows = [] {
        std::vector<const settings::Setting *> taken;
        // Pointers to the rows are kept for the whole run, so the table must outlive them. The hub
        // row is left out because optionsAfterCommand lists --hub itself, with its own code.
        for (const settings::Setting &row : settings::table())
            if (row.option != nullptr && (row.programs & settings::kHxcli) != 0 &&
                row.id != settings::Id::kHub)
                taken.push_back(&row);
        return taken;
    }();
    return rows;
}

Status parseCliOptions(int argc, char **argv, CliOptions &options)
{
    options = CliOptions();
    const std::vector<const char *> args(argv, argv + argc);
    std::size_t stoppedAt = args.size();
    // Starts at 1 to pass over the program name. For "hxcli --hub X list" stoppedAt becomes 3,
    // directly usable as an index into argv.
    if (Status s = readOptions(args, 1, everyOption(), options, stoppedAt); !s.ok())
        return s;
    // Tested before the missing command, since "hxcli --help" is complete without one.
    if (options.help || options.version)
        return Status();
    if (stoppedAt >= args.size())
        return Status::failure("no command given");
    options.commandIndex = static_cast<int>(stoppedAt);
    return Status();
}

// Leaves what was read before the command in place. After a failure `options` may already hold
// some of the new values.
Status applyHostOptions(const std::vector<char *> &arguments, CliOptions &options)
{
    const std::vector<const char *> args(arguments.begin(), arguments.end());
    std::size_t stoppedAt = 0;
    if (Status s = readOptions(args, 0, optionsAfterCommand(), options, stoppedAt); !s.ok())
        return s;
    /* Only options are passed in; a word left over would be a value that was not taken. */
    if (stoppedAt < args.size())
        return Status::failure(std::string("unexpected argument '") + args[stoppedAt] + "'");
    return Status();
}

int hostOptionWords(const char *argument)
{
    // --help and -h count as 0 here, as this table lacks them; checkCommandLine tests for them
    // separately.
    return cmdline::optionWords(optionsAfterCommand(), argument);
}

std::vector<std::string> hostOptionSpellings()
{
    std::vector<std::string> spellings;
    for (const cmdline::Option &option : optionsAfterCommand())
        spellings.push_back(std::string("--") + option.name);
    return spellings;
}

std::vector<std::string> hostShortOptionSpellings()
{
    std::vector<std::string> spellings;
    // Goes through everyOption, because -h is missing from the table for arguments after the
    // command.
    for (const cmdline::Option &option : everyOption())
        if (option.shortName != 0)
            spellings.push_back(std::string("-") + option.shortName);
    return spellings;
}

} // namespace hx
