/*
 * The commands hxcli knows: the module that carries each, the entry it calls, and the
 * command's syntax, which the usage text shows. Only these entry names are ever resolved in
 * a module, so a command line cannot reach any other function the module exports.
 *
 * The command's own arguments are read by its module. The options below say what it
 * accepts, precisely enough to check a command line against before the module is called
 * (hxclicommandline.h): an argument that is a spelling of an option (findOption) is followed
 * by the values its OptionValues rule takes.
 *
 * A command that lists writes one listing, whose columns are catalogued in a resource file:
 * its CommandListing names them, so that hxcli can write the listing empty (JSON "[]", the
 * CSV header) when the command ends with 0 having found nothing.
 */
#ifndef PLATFORM_HXCLI_HXCLICOMMANDS_H
#define PLATFORM_HXCLI_HXCLICOMMANDS_H

#include <cstddef>

namespace hx
{

/* The values an option takes. */
enum class OptionValues {
    None, /* none: the option is a flag */
    One,  /* exactly the next argument, even one that begins with '-' */
    List, /* the arguments up to the next one that begins with '-' */
};

struct CommandOption {
    static constexpr std::size_t kMaxSpellings = 3;

    const char *spellings[kMaxSpellings]; /* the first is the synopsis's; unused ones null */
    OptionValues values;
    const char *valueName;   /* what the usage text calls a value ("TYPE"); null for None */
    bool ignoreCase;         /* a spelling matches in any letter case; else only as written */
    const char *description; /* one line for the usage text */
    const char *column;      /* heading key of the listing column the option adds wherever it
                                stands, even as another option's value; null: none */
};

struct CommandListing {
    static constexpr std::size_t kMaxColumns = 8;

    const char *resourceFile;         /* where the heading keys are catalogued */
    const char *columns[kMaxColumns]; /* heading keys of the columns always listed */
    std::size_t columnCount;
};

struct CommandInfo {
    const char *name;        /* as typed after the options */
    const char *moduleFile;  /* in the installation's lib/ */
    const char *entry;       /* resolved by name in the module */
    const char *messageFile; /* where the command's message references are catalogued */
    const char *summary;     /* one line for the usage text */
    const CommandOption *options;
    std::size_t optionCount;
    const CommandListing *listing; /* null: the command writes no listing */

    const CommandOption *begin() const { return options; }
    const CommandOption *end() const { return options + optionCount; }
};

/* Every command, in the order the usage text shows them. */
struct CommandList {
    const CommandInfo *first;
    std::size_t count;

    const CommandInfo *begin() const { return first; }
    const CommandInfo *end() const { return first + count; }
};
CommandList commands();

/* The command called `name`, or null. */
const CommandInfo *findCommand(const char *name);

/* The option of `command` that `argument` spells (under that option's letter-case rule),
 * or null. */
const CommandOption *findOption(const CommandInfo &command, const char *argument);

} // namespace hx

#endif /* PLATFORM_HXCLI_HXCLICOMMANDS_H */
