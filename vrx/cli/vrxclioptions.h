/*
 * The command line of listsystems, read in one scan, and the exported globals it sets.
 *
 * The options, with their spellings, the values each takes and its letter-case rule, are
 * those of listsystems.options (kOptions, made from it into vrxclilistsystemsoptions.h); each
 * option's effect on the CommandLine is the scan's, keyed by the option's name. The rules,
 * shared with the family's option collectors getCmdLineArgsArray and getCmdLineArgs
 * (vrxclioptions.cpp):
 *  - options are looked for from argv[2] on, after the program and the command name;
 *  - the flags (detail, nonstandard) are compared exactly, every other option ignoring
 *    letter case;
 *  - an option that takes values is not recognised in the last position, and its values run
 *    up to the next argument that begins with '-' (an empty argument is a value);
 *  - of a list option only the first occurrence counts, of the node option the last, and
 *    the node value is the next argument whatever it looks like.
 */
#ifndef VRX_CLI_VRXCLIOPTIONS_H
#define VRX_CLI_VRXCLIOPTIONS_H

#include "vrx/cli/vrxclitrace.h"

namespace vrxcli
{

/* Where a list option stands in argv. */
struct OptionValues {
    int option = -1; /* the index of its first occurrence; -1: not given */
    int count = 0;   /* the number of values that follow it */
};

/* The command line of one entry call. Its texts are argv's own. */
struct CommandLine {
    bool detail = false;        /* the option detail */
    bool nonStandard = false;   /* the option nonstandard */
    const char *node = nullptr; /* the value of the last option node; null: none */
    OptionValues types;         /* the option types */
    OptionValues servers;       /* the option servers */
};

/* Reads argv once, writing trace (detail) "cmd line parms:" and then "   arg = [%s]" for
 * every argument from argv[2] on, under the entry's unit `trace`. */
CommandLine scanCommandLine(const TraceRef &trace, int argc, char **argv) noexcept;

/* Sets detailOption and nonStandardOption to 1 when the line has them; nothing sets them
 * back to 0. */
void publishFlags(const CommandLine &line) noexcept;

/* Appends the product types (upper-cased) to m_agentTypeArray and the servers (as typed) to
 * m_serversArray, and sets m_numAgentTypes and m_numServers to the lists' sizes. Throws
 * std::bad_alloc; a list that was being appended to keeps its size. */
void publishLists(char **argv, const CommandLine &line);

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLIOPTIONS_H */
