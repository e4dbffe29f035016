/*
 * The command-line convention of hxcli, hxhub and hxhubd: how their options are read.
 *
 *   --name VALUE, --name=VALUE   an option that takes a value (the next argument, whatever
 *                                it is); -x VALUE and -xVALUE for one with a short name
 *   --name, -x                   an option that takes none ("--name=..." is refused)
 *   --                           ends the options: every argument after it is an operand
 *   -                            an operand (standard input, by the convention of the tools)
 *
 * Only whole names count: no abbreviations, no bundled short options. A refusal is one
 * sentence for the user, naming the argument and, where a known spelling is close, the one
 * it may have meant ("unknown option '--hu' (did you mean '--hub'?)").
 */
#ifndef PLATFORM_CMDLINE_CMDOPTIONS_H
#define PLATFORM_CMDLINE_CMDOPTIONS_H

#include "platform/base/hxstatus.h"

#include <functional>
#include <string>
#include <vector>

namespace cmdline
{

struct Option {
    const char *name; /* the long name without its dashes ("hub"); null: a short name only */
    char shortName;   /* 'o' for -o; 0: none */
    bool takesValue;
    int id;    /* what the caller knows the option by */
    bool ends; /* --help, --version: the reading stops after it, the rest unread */
};

/* Where the operands stand. */
enum class Operands {
    kEndOptions, /* the first operand ends the options (a program's command) */
    kAnywhere,   /* options and operands mixed, in any order (a command's arguments) */
};

/* Called for each option found, in order, with its value ("" for one that takes none);
 * `spelled` is how the option was written ("--hub", "-o"). A failure stops the reading and
 * is returned as it is. */
using OptionTaker =
    std::function<hx::Status(const Option &option, const std::string &spelled, const char *value)>;

/* Reads args[first...] for `options`. With kEndOptions, `end` is the index of the first
 * operand (args.size() when there is none) and `operands` is left empty; with kAnywhere,
 * `operands` receives every operand in order and `end` is args.size(). After an option that
 * ends the reading, `end` is the index after it. */
hx::Status readOptions(const std::vector<const char *> &args, std::size_t first,
                       const std::vector<Option> &options, Operands where, const OptionTaker &take,
                       std::size_t &end, std::vector<std::string> &operands);

/* The spellings of `options` ("--hub", "-o"), for a "did you mean". */
std::vector<std::string> spellings(const std::vector<Option> &options);

/* "--name" of "--name=value", the argument itself for anything else. */
std::string optionName(const std::string &argument);

/* How many arguments the option at `argument` takes up, when it is one of `options`: 1 for
 * one without a value or with its value attached ("--hub=x", "-ojson"), 2 for one whose
 * value is the next argument; 0 when it is none of them. */
int optionWords(const std::vector<Option> &options, const char *argument);

} // namespace cmdline

#endif /* PLATFORM_CMDLINE_CMDOPTIONS_H */
