/*
 * Sorts a list of arguments into options and operands against a caller's table of options.
 * readOptions walks the list once, matches dashed arguments through findOption, settles where a
 * value comes from and hands the option to the caller's `take`; the first refusal ends the walk
 * and becomes the returned status. optionWords uses the same matching, so both recognise the same
 * spellings. No state outlives a call.
 */
#include "platform/cmdline/cmdoptions.h"

#include "platform/cmdline/cmdsuggest.h"

#include <cstring>

namespace cmdline
{

namespace
{

/* The option `argument` names, with where its attached value starts (null: none). */
const Option *findOption(const std::vector<Option> &options, const char *argument,
                         const char *&attached)
{
    attached = nullptr;
    if (argument[0] != '-' || argument[1] == '\0')
        return nullptr;
    if (argument[1] == '-') {
        const char *name = argument + 2;
        const char *eq = std::strchr(name, '=');
        // The length stops at the `=`, so `--hub=x` gives 3. Comparing lengths as well as
        // characters keeps `--hu` from matching `hub`.
        const std::size_t length =
            eq != nullptr ? static_cast<std::size_t>(eq - name) : std::strlen(name);
        for (const Option &option : options)
            if (option.name != nullptr && std::strlen(option.name) == length &&
                std::strncmp(option.name, name, length) == 0) {
                // `--hub=` attaches an empty value, not null, so the next argument is not taken in
                // its place.
                attached = eq != nullptr ? eq + 1 : nullptr;
                return &option;
            }
        return nullptr;
    }
    for (const Option &option : options)
        if (option.shortName != 0 && option.shortName == argument[1]) {
            if (argument[2] == '\0')
                return &option;
            /* "-ojson": the value attached; a flag takes nothing after its letter. */
            if (!option.takesValue)
                return nullptr;
            // Everything after the letter is the value: `-o=json` yields `=json`, as `=` separates
            // only after a long name.
            attached = argument + 2;
            return &option;
        }
    return nullptr;
}

// `argument` must be one findOption matched to `option`: a match on `--` guarantees a non-null
// name. Built from the table, the result leaves out an attached value.
std::string spelledAs(const Option &option, const char *argument)
{
    return argument[1] == '-' ? std::string("--") + option.name
                              : std::string("-") + option.shortName;
}

hx::Status unknownOption(const std::vector<Option> &options, const char *argument)
{
    // The value is cut off before the search, or its characters would count as edits; the message
    // still quotes the whole argument.
    const std::string name = optionName(argument);
    return hx::Status::failure(std::string("unknown option '") + argument + "'" +
                               hx::didYouMean(name, spellings(options)));
}

} // namespace

std::string optionName(const std::string &argument)
{
    if (argument.compare(0, 2, "--") != 0)
        return argument;
    return argument.substr(0, argument.find('='));
}

std::vector<std::string> spellings(const std::vector<Option> &options)
{
    std::vector<std::string> out;
    for (const Option &option : options) {
        if (option.shortName != 0)
            out.push_back(std::string("-") + option.shortName);
        if (option.name != nullptr)
            out.push_back(std::string("--") + option.name);
    }
    return out;
}

int optionWords(const std::vector<Option> &options, const char *argument)
{
    const char *attached = nullptr;
    const Option *option = findOption(options, argument, attached);
    if (option == nullptr)
        return 0;
    // Only this argument is looked at, so 2 does not prove that a next one exists.
    return option->takesValue && attached == nullptr ? 2 : 1;
}

hx::Status readOptions(const std::vector<const char *> &args, std::size_t first,
                       const std::vector<Option> &options, Operands where, const OptionTaker &take,
                       std::size_t &end, std::vector<std::string> &operands)
{
    operands.clear();
    end = args.size();
    for (std::size_t i = first; i < args.size(); ++i) {
        const char *argument = args[i];
        if (std::strcmp(argument, "--") == 0) {
            if (where == Operands::kEndOptions) {
                // Steps past the `--` itself: for `--hub x -- -a` read from index 0, `end` is 3.
                end = i + 1;
                return hx::Status();
            }
            operands.insert(operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            return hx::Status();
        }
        if (argument[0] != '-' || argument[1] == '\0') {
            if (where == Operands::kEndOptions) {
                end = i;
                return hx::Status();
            }
            operands.emplace_back(argument);
            continue;
        }
        const char *attached = nullptr;
        const Option *option = findOption(options, argument, attached);
        if (option == nullptr)
            return unknownOption(options, argument);
        const std::string spelled = spelledAs(*option, argument);
        const char *value = "";
        if (!option->takesValue) {
            if (attached != nullptr)
                return hx::Status::failure("option " + spelled + " takes no value");
        } else if (attached != nullptr) {
            value = attached;
        } else if (i + 1 < args.size()) {
            // Advancing `i` keeps the value from being read again as an option or operand. It is
            // taken even with a dash: `--hub --help` passes `--help` as the value.
            value = args[++i];
        } else {
            return hx::Status::failure("option " + spelled + " needs a value");
        }
        // Runs before later arguments are checked, so a failure further on leaves the earlier
        // options already handed over.
        if (hx::Status status = take(*option, spelled, value); !status.ok())
            return status;
        if (option->ends) {
            // `i` already stands on a separate value if there was one, so `end` lies past both.
            // Operands gathered so far are kept.
            end = i + 1;
            return hx::Status();
        }
    }
    return hx::Status();
}

} // namespace cmdline
