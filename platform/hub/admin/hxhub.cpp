/*
 * hxhub: makes and keeps a hub file.
 *
 *   hxhub create HUB                 make HUB with its tables (or add the missing ones)
 *   hxhub import HUB CSVFILE         add or update managed systems from CSV ("-": standard input)
 *   hxhub authorize HUB USER...      let users use the hub
 *   hxhub authorize HUB --me         let the effective user use the hub
 *   hxhub recover HUB                roll back what a stopped program left unfinished
 *   hxhub users HUB                  list the users who may use the hub
 *   hxhub revoke HUB USER... | --me  take users off the hub
 *   hxhub remove HUB NODE...         take managed systems off the hub
 *
 * Options follow the convention of hxcli and hxhubd (platform/cmdline): --help, --version,
 * COMMAND --help and "hxhub help [COMMAND]", "did you mean", "--" ending the options.
 *
 * Exit status, shared with hxcli (platform/cmdline/cmdexit.h): 0 done, 64 the command line
 * is wrong, 65 the data is not what a hub may hold, 66 the CSV file cannot be opened, 69 the
 * hub cannot be opened or another program is changing it, 74 an input or output (the hub,
 * the CSV, standard output) fails while it is read or written, 1 any other failure. An
 * import stopped by SIGINT or SIGTERM changes nothing and ends by that signal.
 */
#include "platform/cmdline/cmdexit.h"
#include "platform/cmdline/cmdoptions.h"
#include "platform/cmdline/cmdusage.h"
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/admin/hxhubcommands.h"
#include "platform/hub/core/hublocation.h"
#include "platform/hub/core/hubstatus.h"
#include "platform/hub/core/hubuser.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

enum Exit {
    kExitOk = cmdline::kExitOk,
    kExitFailed = 1,
    kExitUsage = cmdline::kExitUsage,
    kExitData = cmdline::kExitData,
    kExitNoInput = cmdline::kExitNoInput,
    kExitUnavailable = cmdline::kExitUnavailable,
    kExitIo = cmdline::kExitIo,
};

const char kUsage[] =
    "Usage: hxhub create HUB\n"
    "       hxhub import [--check] [--progress | --quiet] HUB CSVFILE\n"
    "       hxhub authorize HUB USER... | --me\n"
    "       hxhub users HUB\n"
    "       hxhub revoke HUB USER... | --me\n"
    "       hxhub remove HUB NODE...\n"
    "       hxhub recover HUB\n"
    "       hxhub COMMAND --help | hxhub help [COMMAND]\n"
    "       hxhub --help | --version\n"
    "\n"
    "Makes and keeps a hub file for hxcli.\n"
    "  create     makes the hub file HUB with its tables INODESTS, VRXDPLY and AUTHUSERS\n"
    "             (an existing hub keeps its data and gains any table it lacks)\n"
    "  import     adds the managed systems of CSVFILE (RFC 4180; '-' for standard input) to\n"
    "             INODESTS in one transaction; the header row names the columns, from NODE,\n"
    "             AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE, THRUNODE and HOSTADDR in\n"
    "             any letter case; NODE is required, PRODUCT for a new system, Q7ONLINE\n"
    "             is Y or N; a system the hub holds (the same NODE) is updated in its place,\n"
    "             the columns left out keeping their values; says how many were added and\n"
    "             updated, or every bad row (up to 100); --check checks every row and\n"
    "             writes nothing; --progress, --quiet: the progress on standard error,\n"
    "             drawn by default when it is a terminal\n"
    "  authorize  lists operating-system users in AUTHUSERS; --me stands for the user\n"
    "             running hxhub\n"
    "  users      prints the users in AUTHUSERS, one a line, sorted\n"
    "  revoke     takes users off AUTHUSERS\n"
    "  remove     takes the managed systems NODE... off INODESTS\n"
    "             (revoke and remove change nothing when HUB lacks one of the names: 65)\n"
    "  recover    rolls back a change that a stopped program left unfinished in HUB\n"
    "Options may stand anywhere after the command; '--' ends them.\n"
    "\n"
    "Exit status (the same scheme as hxcli's and hxhubd's):\n"
    "  0     done\n"
    "  1     a failure that no other code names\n"
    "  64    the command line is wrong\n"
    "  65    the data is not what a hub may hold, or names what the hub lacks\n"
    "  66    the CSV file cannot be opened\n"
    "  69    the hub is not available: missing, unreadable, not a hub, or being\n"
    "        changed by another program\n"
    "  74    a read or write failed (the hub, the CSV, standard output)\n";

/* The command line, whose words a message may quote: a message shows them with their
 * passwords masked (hub::hideCommandLinePasswords). */
int commandLineCount = 0;
const char *const *commandLineWords = nullptr;

std::string shown(const std::string &message)
{
    return hub::hideCommandLinePasswords(message, commandLineCount, commandLineWords);
}

/* A refused command line: one line, and the pointer to --help (of `command`, if given). */
int usageError(const std::string &what, const char *command = nullptr)
{
    return cmdline::usageError("hxhub", command, shown(what));
}

int exitFor(const hx::Status &status)
{
    switch (status.code()) {
    case hub::kBadArgument: return kExitUsage; /* a location that cannot be written */
    case hub::kBadInput:
    case hub::kDuplicateKey: return kExitData;
    case hub::kUnreachable:
    case hub::kHubBusy: return kExitUnavailable;
    case hub::kHubFailure:
    case hub::kUnreadableInput: return kExitIo;
    default: return kExitFailed;
    }
}

int failure(const hx::Status &status)
{
    /* A message of several lines (every bad row of an import): each line as hxhub's. */
    const std::string message = shown(status.message());
    for (std::size_t at = 0; at <= message.size();) {
        const std::size_t end = std::min(message.find('\n', at), message.size());
        std::fprintf(stderr, "hxhub: %s\n", message.substr(at, end - at).c_str());
        at = end + 1;
    }
    return exitFor(status);
}

/* The signal that asked an import to stop, or 0. */
volatile std::sig_atomic_t stopSignal = 0;
/* Set while an import reads standard input. */
volatile std::sig_atomic_t readingStandardInput = 0;

extern "C" void onStopSignal(int signal)
{
    stopSignal = signal;
    /* A signal that comes between two reads would leave the next one waiting for input that
     * may never come: with standard input closed it returns at once. */
    if (readingStandardInput)
        close(STDIN_FILENO);
}

/* SIGINT and SIGTERM only ask the import to stop: it rolls back and hxhub ends by the signal.
 * Without SA_RESTART, a read of the CSV that waits is interrupted at once. */
void catchStopSignals(bool standardInput)
{
    readingStandardInput = standardInput ? 1 : 0;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM})
        sigaction(signal, &action, nullptr);
}

/* Ends the program by the signal that stopped it, as it would have ended without a handler. */
[[noreturn]] void endBy(int signal)
{
    std::fflush(stdout);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

int create(const std::string &hub)
{
    if (hx::Status status = hub::createHub(hub); !status.ok())
        return failure(status);
    std::printf("hub %s is ready\n", hub::displayLocation(hub).c_str());
    return kExitOk;
}

int import(const std::string &hub, const std::string &csvPath, const hxhub::ImportFlags &flags)
{
    const bool standardInput = csvPath == "-";
    std::FILE *csv = standardInput ? stdin : std::fopen(csvPath.c_str(), "rb");
    if (!csv) {
        std::fprintf(stderr, "hxhub: cannot open %s: %s\n", shown(csvPath).c_str(),
                     std::strerror(errno));
        return kExitNoInput;
    }
    catchStopSignals(standardInput);
    const hx::Status status = hxhub::importSystems(
        hub, csv, standardInput ? "standard input" : csvPath, flags, &stopSignal);
    if (!standardInput)
        std::fclose(csv);
    if (status.code() == hub::kInterrupted) {
        std::fprintf(stderr, "hxhub: interrupted: nothing was imported into %s\n",
                     hub::displayLocation(hub).c_str());
        endBy(stopSignal != 0 ? stopSignal : SIGINT);
    }
    if (!status.ok())
        return failure(status);
    return kExitOk;
}

int authorize(const std::string &hub, const std::vector<std::string> &names, bool me)
{
    std::vector<std::string> users;
    if (me) {
        std::string self;
        if (hx::Status status = hub::effectiveUserName(self); !status.ok())
            return failure(status);
        users.push_back(self);
    }
    for (const std::string &name : names) {
        if (name.empty())
            return usageError("a user name is empty", "authorize");
        users.push_back(name);
    }
    if (users.empty())
        return usageError("takes a hub file and at least one user or --me", "authorize");
    if (hx::Status status = hub::authorizeUsers(hub, users); !status.ok())
        return failure(status);
    for (const std::string &user : users)
        std::printf("%s may use %s\n", user.c_str(), hub::displayLocation(hub).c_str());
    return kExitOk;
}

/* The exit of a command that has said what it did, or of its failure. */
int reported(const hx::Status &status)
{
    return status.ok() ? kExitOk : failure(status);
}

int recover(const std::string &hub)
{
    if (hx::Status status = hub::recoverHub(hub); !status.ok())
        return failure(status);
    std::printf("hub %s is ready\n", hub::displayLocation(hub).c_str());
    return kExitOk;
}

/* A command of hxhub: its synopsis after "hxhub ", what it does, its options (beside
 * --help) and the numbers of operands it takes. */
struct Command {
    const char *name;
    const char *synopsis;
    const char *description;
    std::vector<cmdline::Option> options;
    std::size_t leastOperands, mostOperands;
    const char *operandsRefusal; /* why a number of operands outside the bounds is refused */
};

enum OptionId { kHelp, kMe, kCheck, kProgress, kQuiet };

const char *optionDescription(int id)
{
    switch (id) {
    case kHelp: return "show this text and exit";
    case kMe: return "stands for the user running hxhub";
    case kCheck: return "check every row as the import would, and write nothing";
    case kProgress: return "draw the progress on standard error, even when it is no terminal";
    case kQuiet: return "draw no progress";
    default: return "";
    }
}

const std::vector<Command> &commands()
{
    static const cmdline::Option help = {"help", 'h', false, kHelp, true};
    static const std::vector<Command> list = {
        {"create",
         "create HUB",
         "Makes the hub file HUB with its tables INODESTS, VRXDPLY and AUTHUSERS; an\n"
         "existing hub keeps its data and gains any table it lacks.",
         {help},
         1,
         1,
         "takes one hub file"},
        {"import",
         "import [--check] [--progress | --quiet] HUB CSVFILE",
         "Adds the managed systems of CSVFILE (RFC 4180; '-' for standard input) to the\n"
         "hub in one transaction; a system the hub holds (the same NODE) is updated in\n"
         "its place, the columns the header leaves out keeping their values. A new system\n"
         "needs a PRODUCT. Every bad row is told (up to 100), and then nothing is imported.",
         {help,
          {"check", 0, false, kCheck, false},
          {"progress", 0, false, kProgress, false},
          {"quiet", 0, false, kQuiet, false}},
         2,
         2,
         "takes a hub file and a CSV file"},
        {"authorize",
         "authorize HUB USER... | --me",
         "Lists operating-system users in the hub's AUTHUSERS, who may then use it.",
         {help, {"me", 0, false, kMe, false}},
         1,
         static_cast<std::size_t>(-1),
         "takes a hub file and at least one user or --me"},
        {"users",
         "users HUB",
         "Prints the users the hub lists in AUTHUSERS, one a line, sorted.",
         {help},
         1,
         1,
         "takes one hub file"},
        {"revoke",
         "revoke HUB USER... | --me",
         "Takes users off the hub's AUTHUSERS. When the hub lists one of them not at all,\n"
         "nothing changes (exit 65).",
         {help, {"me", 0, false, kMe, false}},
         1,
         static_cast<std::size_t>(-1),
         "takes a hub file and at least one user or --me"},
        {"remove",
         "remove HUB NODE...",
         "Takes the managed systems NODE... off the hub. When the hub holds one of them\n"
         "not at all, nothing changes (exit 65).",
         {help},
         2,
         static_cast<std::size_t>(-1),
         "takes a hub file and at least one NODE"},
        {"recover",
         "recover HUB",
         "Rolls back a change that a stopped program left unfinished in the hub.",
         {help},
         1,
         1,
         "takes one hub file"},
    };
    return list;
}

const Command *findCommand(const std::string &name)
{
    for (const Command &command : commands())
        if (name == command.name)
            return &command;
    return nullptr;
}

std::string unknownCommand(const std::string &name)
{
    std::vector<std::string> names = {"help"};
    for (const Command &command : commands())
        names.emplace_back(command.name);
    return cmdline::unknownCommand(name, names);
}

/* The usage of one command. */
std::string commandUsage(const Command &command)
{
    std::string text = std::string("Usage: hxhub ") + command.synopsis + "\n\n" +
                       command.description + "\n\nOptions:\n";
    for (const cmdline::Option &option : command.options)
        cmdline::addUsageItem(text, 2,
                              option.id == kHelp ? "-h, --help" : std::string("--") + option.name,
                              optionDescription(option.id));
    text += "\n'hxhub --help' describes every command and the exit status.\n";
    return text;
}

int printed(const std::string &text)
{
    std::fputs(text.c_str(), stdout);
    return kExitOk;
}

/* "hxhub help [COMMAND]". */
int help(const std::vector<std::string> &operands)
{
    if (operands.empty())
        return printed(kUsage);
    if (operands.size() > 1)
        return usageError("takes at most one command", "help");
    if (operands[0] == "help")
        return printed(kUsage);
    const Command *command = findCommand(operands[0]);
    if (command == nullptr)
        return usageError(unknownCommand(operands[0]));
    return printed(commandUsage(*command));
}

/* Runs the command args[at] with the words after it. */
int runCommand(const std::vector<const char *> &args, std::size_t at)
{
    const std::string name = args[at];
    std::vector<std::string> operands;
    std::size_t end = 0;
    if (name == "help") {
        const std::vector<cmdline::Option> none;
        const auto takeNone = [](const cmdline::Option &, const std::string &, const char *) {
            return hx::Status();
        };
        if (hx::Status s = cmdline::readOptions(args, at + 1, none, cmdline::Operands::kAnywhere,
                                                takeNone, end, operands);
            !s.ok())
            return usageError(s.message(), "help");
        return help(operands);
    }
    const Command *command = findCommand(name);
    if (command == nullptr)
        return usageError(unknownCommand(name));
    bool wantsHelp = false, me = false;
    hxhub::ImportFlags importFlags;
    const auto take = [&](const cmdline::Option &option, const std::string &, const char *) {
        if (option.id == kCheck)
            importFlags.check = true;
        else if (option.id == kProgress || option.id == kQuiet)
            importFlags.progress =
                option.id == kProgress ? hxhub::Progress::kAlways : hxhub::Progress::kNever;
        else
            (option.id == kHelp ? wantsHelp : me) = true;
        return hx::Status();
    };
    if (hx::Status s = cmdline::readOptions(args, at + 1, command->options,
                                            cmdline::Operands::kAnywhere, take, end, operands);
        !s.ok())
        return usageError(s.message(), command->name);
    if (wantsHelp)
        return printed(commandUsage(*command));
    /* The first operand is the hub of every command. */
    if (!operands.empty() && hub::isKeywordConnectionString(operands[0]))
        return usageError(hub::kKeywordLocationRefusal, command->name);
    if (operands.size() < command->leastOperands || operands.size() > command->mostOperands)
        return usageError(command->operandsRefusal, command->name);
    if (name == "create")
        return create(operands[0]);
    if (name == "recover")
        return recover(operands[0]);
    if (name == "import")
        return import(operands[0], operands[1], importFlags);
    if (name == "users")
        return reported(hxhub::listUsers(operands[0]));
    const std::vector<std::string> names(operands.begin() + 1, operands.end());
    if (name == "revoke" || name == "remove") {
        for (const std::string &word : names)
            if (word.empty())
                return usageError(name == "revoke" ? "a user name is empty" : "a NODE is empty",
                                  command->name);
        if (name == "remove")
            return reported(hxhub::removeSystems(operands[0], names));
        if (names.empty() && !me)
            return usageError(command->operandsRefusal, command->name);
        return reported(hxhub::revokeUsers(operands[0], names, me));
    }
    return authorize(operands[0], std::vector<std::string>(operands.begin() + 1, operands.end()),
                     me);
}

int run(int argc, char **argv)
{
    enum { kVersion = 100 };
    const std::vector<cmdline::Option> options = {{"help", 'h', false, kHelp, true},
                                                  {"version", 0, false, kVersion, true}};
    bool wantsHelp = false, version = false;
    const auto take = [&](const cmdline::Option &option, const std::string &, const char *) {
        (option.id == kHelp ? wantsHelp : version) = true;
        return hx::Status();
    };
    const std::vector<const char *> args(argv, argv + argc);
    std::size_t at = 0;
    std::vector<std::string> none;
    if (hx::Status s =
            cmdline::readOptions(args, 1, options, cmdline::Operands::kEndOptions, take, at, none);
        !s.ok())
        return usageError(s.message());
    if (wantsHelp)
        return printed(kUsage);
    if (version) {
        std::printf("hxhub %s\n", HX_VERSION);
        return kExitOk;
    }
    if (at >= args.size())
        return usageError("no command given");
    return runCommand(args, at);
}

} // namespace

int main(int argc, char **argv)
{
    commandLineCount = argc;
    commandLineWords = argv;
    const int exitCode = run(argc, argv);
    /* What was written must have reached standard output: a report lost (a full disk, a
     * closed output) is a failure of its own. */
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "hxhub: cannot write standard output: %s\n", std::strerror(errno));
        return exitCode == kExitOk ? kExitIo : exitCode;
    }
    return exitCode;
}
