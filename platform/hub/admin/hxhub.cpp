/*
 * hxhub: makes and keeps a hub file.
 *
 *   hxhub create HUB                 make HUB with its tables (or add the missing ones)
 *   hxhub import HUB CSVFILE         add or update managed systems from CSV ("-": standard input)
 *   hxhub authorize HUB USER...      let users use the hub
 *   hxhub authorize HUB --me         let the effective user use the hub
 *   hxhub recover HUB                roll back what a stopped program left unfinished
 *
 * Exit status, shared with hxcli: 0 done, 64 the command line is wrong, 65 the data is not
 * what a hub may hold, 69 the hub cannot be opened or another program is changing it, 74 an
 * input or output (the hub, the CSV, standard output) cannot be read or written, 1 any other
 * failure. An import stopped by SIGINT or SIGTERM changes nothing and ends by that signal.
 */
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/core/hublocation.h"
#include "platform/hub/core/hubstatus.h"
#include "platform/hub/core/hubuser.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

enum Exit {
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 64,
    kExitData = 65,
    kExitUnavailable = 69,
    kExitIo = 74,
};

const char kUsage[] =
    "Usage: hxhub create HUB\n"
    "       hxhub import HUB CSVFILE\n"
    "       hxhub authorize HUB USER... | --me\n"
    "       hxhub recover HUB\n"
    "       hxhub --help | --version\n"
    "\n"
    "Makes and keeps a hub file for hxcli.\n"
    "  create     makes the hub file HUB with its tables INODESTS, VRXDPLY and AUTHUSERS\n"
    "             (an existing hub keeps its data and gains any table it lacks)\n"
    "  import     adds the managed systems of CSVFILE (RFC 4180; '-' for standard input) to\n"
    "             INODESTS in one transaction; the header row names the columns, from NODE,\n"
    "             AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE, THRUNODE and HOSTADDR in\n"
    "             any letter case; NODE and PRODUCT are required, Q7ONLINE is Y or N; a\n"
    "             system the hub holds (the same NODE) is updated in its place\n"
    "  authorize  lists operating-system users in AUTHUSERS; --me stands for the user\n"
    "             running hxhub\n"
    "  recover    rolls back a change that a stopped program left unfinished in HUB\n"
    "\n"
    "Exit status: 0 done, 64 wrong command line, 65 data a hub may not hold, 69 hub not\n"
    "available (missing, not a hub, or being changed by another program), 74 read or write\n"
    "error, 1 other failure.\n";

/* The command line, whose words a message may quote: a message shows them with their
 * passwords masked (hub::hideCommandLinePasswords). */
int commandLineCount = 0;
const char *const *commandLineWords = nullptr;

std::string shown(const std::string &message)
{
    return hub::hideCommandLinePasswords(message, commandLineCount, commandLineWords);
}

int usageError(const std::string &what)
{
    std::fprintf(stderr, "hxhub: %s (hxhub --help shows the usage)\n", shown(what).c_str());
    return kExitUsage;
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
    std::fprintf(stderr, "hxhub: %s\n", shown(status.message()).c_str());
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

/* The words after the command, in `words`; an option that `options` (null-terminated, each
 * option setting its flag) does not list is a usage error, whose exit code goes to `exitCode`.
 * Options may stand anywhere among the words; "--" ends them. */
bool operands(int argc, char **argv, const option *options, std::vector<std::string> &words,
              int &exitCode)
{
    optind = 0; /* a fresh scan: argv[0] is the command */
    opterr = 0;
    int found;
    while ((found = getopt_long(argc, argv, "", options, nullptr)) != -1)
        if (found == '?') {
            const std::string option = optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                                                   : std::string(argv[optind - 1]);
            exitCode = usageError("unknown option " + option);
            return false;
        }
    for (int i = optind; i < argc; ++i)
        words.emplace_back(argv[i]);
    return true;
}

int create(const std::string &hub)
{
    if (hx::Status status = hub::createHub(hub); !status.ok())
        return failure(status);
    std::printf("hub %s is ready\n", hub::displayLocation(hub).c_str());
    return kExitOk;
}

int import(const std::string &hub, const std::string &csvPath)
{
    const bool standardInput = csvPath == "-";
    std::FILE *csv = standardInput ? stdin : std::fopen(csvPath.c_str(), "rb");
    if (!csv)
        return failure(hx::Status(hub::kUnreadableInput,
                                  "cannot open " + csvPath + ": " + std::strerror(errno)));
    catchStopSignals(standardInput);
    std::size_t imported = 0;
    const hx::Status status = hub::importManagedSystems(
        hub, csv, standardInput ? "standard input" : csvPath, &imported, &stopSignal);
    if (!standardInput)
        std::fclose(csv);
    if (status.code() == hub::kInterrupted) {
        std::fprintf(stderr, "hxhub: interrupted: nothing was imported into %s\n",
                     hub::displayLocation(hub).c_str());
        endBy(stopSignal != 0 ? stopSignal : SIGINT);
    }
    if (!status.ok())
        return failure(status);
    std::printf("imported %zu managed systems into %s\n", imported,
                hub::displayLocation(hub).c_str());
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
            return usageError("authorize: a user name is empty");
        users.push_back(name);
    }
    if (users.empty())
        return usageError("authorize takes a hub file and at least one user or --me");
    if (hx::Status status = hub::authorizeUsers(hub, users); !status.ok())
        return failure(status);
    for (const std::string &user : users)
        std::printf("%s may use %s\n", user.c_str(), hub::displayLocation(hub).c_str());
    return kExitOk;
}

int recover(const std::string &hub)
{
    if (hx::Status status = hub::recoverHub(hub); !status.ok())
        return failure(status);
    std::printf("hub %s is ready\n", hub::displayLocation(hub).c_str());
    return kExitOk;
}

/* Runs the command of `argv` (argv[0] is the command's name). */
int runCommand(int argc, char **argv)
{
    const std::string command = argv[0];
    int me = 0;
    const option none[] = {{nullptr, 0, nullptr, 0}};
    const option authorizeOptions[] = {{"me", no_argument, &me, 1}, {nullptr, 0, nullptr, 0}};
    std::vector<std::string> words;
    int exitCode = kExitUsage;
    if (!operands(argc, argv, command == "authorize" ? authorizeOptions : none, words, exitCode))
        return exitCode;
    /* The first operand is the hub of every command. */
    const bool known = command == "create" || command == "recover" || command == "import" ||
                       command == "authorize";
    if (known && !words.empty() && hub::isKeywordConnectionString(words[0]))
        return usageError(hub::kKeywordLocationRefusal);
    if (command == "create" || command == "recover") {
        if (words.size() != 1)
            return usageError(command + " takes one hub file");
        return command == "create" ? create(words[0]) : recover(words[0]);
    }
    if (command == "import") {
        if (words.size() != 2)
            return usageError("import takes a hub file and a CSV file");
        return import(words[0], words[1]);
    }
    if (command == "authorize") {
        if (words.empty())
            return usageError("authorize takes a hub file and at least one user or --me");
        return authorize(words[0], std::vector<std::string>(words.begin() + 1, words.end()),
                         me != 0);
    }
    return usageError("unknown command " + command);
}

int run(int argc, char **argv)
{
    enum { kHelp = 'h', kVersion = 'V' };
    const option options[] = {{"help", no_argument, nullptr, kHelp},
                              {"version", no_argument, nullptr, kVersion},
                              {nullptr, 0, nullptr, 0}};
    opterr = 0;
    int option;
    while ((option = getopt_long(argc, argv, "+h", options, nullptr)) != -1) {
        if (option == kHelp) {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (option == kVersion) {
            std::printf("hxhub %s\n", HX_VERSION);
            return kExitOk;
        }
        return usageError("unknown option " + (optopt != 0
                                                   ? std::string("-") + static_cast<char>(optopt)
                                                   : std::string(argv[optind - 1])));
    }
    if (optind >= argc)
        return usageError("no command given");
    return runCommand(argc - optind, argv + optind);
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
