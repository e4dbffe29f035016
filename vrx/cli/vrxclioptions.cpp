// The command line: the entry's one scan and the globals it sets, and the family's option
// collectors, all by the rules of vrxclioptions.h.

#include "vrx/cli/vrxclioptions.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "vrx/cli/vrxclilistsystemsoptions.h"
#include "vrx/cli/vrxcliutil.h"

extern "C" {
int detailOption = 0;
int nonStandardOption = 0;
VRX::Array<VRX::String> m_agentTypeArray;
VRX::Array<VRX::String> m_serversArray;
int m_numAgentTypes = 0;
int m_numServers = 0;
}

namespace
{

using vrxcli::CommandLine;
using vrxcli::OptionDescription;
using vrxcli::OptionName;
using vrxcli::OptionValueRule;
using vrxcli::OptionValues;

// argv[0] is the program, argv[1] the command.
const int kFirstOption = 2;

// True when the argument at `index` may be an option that takes a value: not the last one.
bool takesValueAt(int argc, int index)
{
    return index < argc - 1;
}

// True when `arg` is a spelling of `option`, under the option's letter-case rule.
bool spells(const char *arg, const OptionDescription &option)
{
    for (const char *spelling : option.spellings) {
        if (spelling == nullptr)
            break;
        const int differs =
            option.ignoreCase ? strcasecmp(arg, spelling) : std::strcmp(arg, spelling);
        if (differs == 0)
            return true;
    }
    return false;
}

bool isIgnoringCase(const char *arg, const char *const *names, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        if (strcasecmp(arg, names[k]) == 0)
            return true;
    }
    return false;
}

// The values of the option at `option`: the arguments after it up to the first one that
// begins with '-'.
OptionValues valuesAfter(int argc, char **argv, int option)
{
    OptionValues found;
    found.option = option;
    for (int j = option + 1; j < argc && argv[j][0] != '-'; ++j)
        ++found.count;
    return found;
}

// True when the effect of the option `name` (apply, below) reads its values by `rule`. The
// description must give each option that rule, which is also the one the host checks. False
// for an option missing here.
constexpr bool readsValuesBy(OptionName name, OptionValueRule rule)
{
    switch (name) {
    case OptionName::Types:
    case OptionName::Servers: return rule == OptionValueRule::List;
    case OptionName::Node: return rule == OptionValueRule::One;
    case OptionName::Detail:
    case OptionName::Nonstandard: return rule == OptionValueRule::None;
    }
    return false;
}

constexpr bool effectsReadTheDescribedValues()
{
    for (const OptionDescription &option : vrxcli::kOptions) {
        if (!readsValuesBy(option.name, option.values))
            return false;
    }
    return true;
}
static_assert(effectsReadTheDescribedValues(),
              "an option of listsystems.options has no effect in apply, or takes values other "
              "than its effect reads");

// The effect on `line` of the option `name`, spelled by argv[i]: a list option counts at its
// first occurrence, the node at its last, with the next argument whatever it is.
void apply(OptionName name, CommandLine &line, int argc, char **argv, int i)
{
    switch (name) {
    case OptionName::Types:
        if (line.types.option < 0)
            line.types = valuesAfter(argc, argv, i);
        return;
    case OptionName::Servers:
        if (line.servers.option < 0)
            line.servers = valuesAfter(argc, argv, i);
        return;
    case OptionName::Node: line.node = argv[i + 1]; return;
    case OptionName::Detail: line.detail = true; return;
    case OptionName::Nonstandard: line.nonStandard = true; return;
    }
}

// The values of the first argument that `isOption` accepts; none when no argument does.
template <class IsOption> OptionValues findFirst(int argc, char **argv, IsOption isOption)
{
    for (int i = kFirstOption; takesValueAt(argc, i); ++i) {
        if (isOption(argv[i]))
            return valuesAfter(argc, argv, i);
    }
    return OptionValues();
}

// Appends the values of `found` to `values`, upper-cased when asked. They are collected
// apart and appended in one step: the list grows by one block (the array grows by exactly
// what each append needs, so appending them one at a time would copy the whole list once
// per value), and running out of memory leaves its size as it was.
void appendValues(char **argv, const OptionValues &found, VRX::Array<VRX::String> &values,
                  bool upperCase)
{
    if (found.count == 0)
        return;
    VRX::Array<VRX::String> collected;
    collected.reserveCapacity(static_cast<unsigned>(found.count));
    for (int j = found.option + 1; j <= found.option + found.count; ++j) {
        VRX::String value(argv[j]);
        if (upperCase)
            value.toUpper();
        collected.append(value);
    }
    values.append(collected.getData(), collected.getSize());
}

} // namespace

namespace vrxcli
{

CommandLine scanCommandLine(const TraceRef &trace, int argc, char **argv) noexcept
{
    VRXCLI_TRACE_AS(trace);
    CommandLine line;
    VRXCLI_DETAIL("cmd line parms:");
    for (int i = kFirstOption; i < argc; ++i) {
        const char *arg = argv[i];
        VRXCLI_DETAIL("   arg = [%s]", arg);
        // No argument spells two options (the build refuses such a description).
        for (const OptionDescription &option : kOptions) {
            if (option.values != OptionValueRule::None && !takesValueAt(argc, i))
                continue;
            if (spells(arg, option)) {
                apply(option.name, line, argc, argv, i);
                break;
            }
        }
    }
    return line;
}

void publishFlags(const CommandLine &line) noexcept
{
    if (line.nonStandard)
        nonStandardOption = 1;
    if (line.detail)
        detailOption = 1;
}

void publishLists(char **argv, const CommandLine &line)
{
    appendValues(argv, line.types, m_agentTypeArray, true);
    m_numAgentTypes = static_cast<int>(m_agentTypeArray.getSize());
    appendValues(argv, line.servers, m_serversArray, false);
    m_numServers = static_cast<int>(m_serversArray.getSize());
}

} // namespace vrxcli

extern "C" {

void getCmdLineArgsArray(int argc, char **argv, VRX::Array<VRX::String> &optionNames,
                         VRX::Array<VRX::String> &values, bool upperCase)
{
    try {
        const OptionValues found = findFirst(argc, argv, [&optionNames](const char *arg) {
            for (unsigned k = 0; k < optionNames.getSize(); ++k) {
                VRX::CharStar name = optionNames[k].c_str();
                if (strcasecmp(arg, name) == 0)
                    return true;
            }
            return false;
        });
        appendValues(argv, found, values, upperCase);
    } catch (const std::bad_alloc &) {
        // Nothing to report it with: the value list keeps the size it had.
    }
}

void getCmdLineArgs(int argc, char **argv, char **optionNames, int numOptionNames, char ***values,
                    int *count)
{
    *count = 0;
    const std::size_t names = numOptionNames > 0 ? static_cast<std::size_t>(numOptionNames) : 0;
    const OptionValues found = findFirst(argc, argv, [optionNames, names](const char *arg) {
        return isIgnoringCase(arg, optionNames, names);
    });
    if (found.option < 0)
        return;
    // At least one slot, so that a match without values still hands back an array.
    char **list = static_cast<char **>(
        std::malloc(sizeof(char *) * static_cast<std::size_t>(found.count > 0 ? found.count : 1)));
    *values = list;
    if (list == nullptr)
        return;
    for (int j = 0; j < found.count; ++j)
        list[j] = argv[found.option + 1 + j];
    *count = found.count;
}

} // extern "C"
