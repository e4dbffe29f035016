/*
 * hxcli: the command-line host. Reads its own options, checks the command's arguments
 * against the command table, opens the hub, loads the command's module from its own
 * installation, calls the command's entry once and turns the message reference the command
 * leaves into a message on standard error.
 *
 * Exit status (platform/cmdline/cmdexit.h): the command's code when it ran (0 to 63; any
 * other non-zero code becomes 63), 64 for a bad command line or an unknown command, 66 when
 * a TLS file named cannot be read, 69 when the hub cannot be reached or opened, 70 when the
 * module or its entry cannot be loaded, 71 when the command is stopped by an internal error
 * (an exception that nothing caught), 74 when the listing or any other output could not be
 * written (hxclioutput.h), 75 when the command ran out of memory, 78 when a TLS file named is
 * read but cannot be used.
 */

#include "host/hostsvc.h"
#include "host/ras1.h"
#include "platform/cmdline/cmdexit.h"
#include "platform/cmdline/cmdusage.h"
#include "platform/hxcli/hxcliargs.h"
#include "platform/hxcli/hxclihub.h"
#include "platform/hxcli/hxclicommandline.h"
#include "platform/hxcli/hxclicommands.h"
#include "platform/hxcli/hxcliinstall.h"
#include "platform/hxcli/hxclioutput.h"
#include "platform/hxcli/hxcliusage.h"
#include "platform/hxcli/hxclimodule.h"
#include "platform/hxcli/hxhubprobe.h"
#include "platform/hostsvc/hxlisting.h"
#include "platform/hostsvc/hxmessages.h"
#include "platform/hostsvc/hxsession.h"
#include "platform/hub/client/hubclient.h"
#include "platform/hub/core/hublocation.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace
{

enum ExitCode {
    kExitCommandCodeLimit = 63,
    kExitUsage = cmdline::kExitUsage,
    kExitHubUnavailable = cmdline::kExitUnavailable,
    kExitModule = cmdline::kExitSoftware,
    kExitInternal = cmdline::kExitInternal,
    /* The command ran out of memory: what it reported (a failed request, nothing found) is
     * not what the hub holds. EX_TEMPFAIL: running it again may succeed. */
    kExitOutOfMemory = cmdline::kExitTempFail,
};

/* hxcli's own trace lines. */
RAS1_Unit traceUnit = RAS1_UNIT_INIT("hxcli");

/* The module's code for a user that may not use the hub (its message 001E). */
constexpr int kCommandNotAuthorized = 2;

/* The command line, for the messages that may quote its words: what they show of it goes
 * through hx::withoutPasswords. */
struct Words {
    int argc;
    const char *const *argv;
};

int usageError(const Words &words, const std::string &why)
{
    return cmdline::usageError("hxcli", nullptr, hx::withoutPasswords(why, words.argc, words.argv));
}

int commandUsageError(const Words &words, const hx::CommandInfo &command, const std::string &why)
{
    return cmdline::usageError("hxcli", command.name,
                               hx::withoutPasswords(why, words.argc, words.argv));
}

/* Prints a text that the user asked for (--help, --version). */
int printed(const std::string &text)
{
    const int error = hx::writeStandardOutput(text);
    return error == 0 ? 0 : hx::outputFailure("to standard output", error);
}

constexpr char kHelpCommand[] = "help";

std::string unknownCommand(const char *name)
{
    std::vector<std::string> names;
    for (const hx::CommandInfo &command : hx::commands())
        names.emplace_back(command.name);
    names.emplace_back(kHelpCommand);
    return cmdline::unknownCommand(name, names);
}

/* "hxcli help [COMMAND]": the usage of hxcli, or of the command. */
int help(const Words &words, int commandIndex)
{
    const int operands = words.argc - commandIndex - 1;
    if (operands == 0)
        return printed(hx::usageText());
    const char *name = words.argv[commandIndex + 1];
    if (operands > 1)
        return cmdline::usageError(
            "hxcli", kHelpCommand,
            hx::withoutPasswords("takes at most one command", words.argc, words.argv));
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
        std::strcmp(name, kHelpCommand) == 0)
        return printed(hx::usageText());
    const hx::CommandInfo *command = hx::findCommand(name);
    if (command == nullptr)
        return usageError(words, unknownCommand(name));
    return printed(hx::commandUsageText(*command));
}

/* Whether `location` is served by hxhubd (hub::isServedLocation, which libhxhost.so keeps
 * to itself). */
bool isServed(const std::string &location)
{
    return location.compare(0, 5, "unix:") == 0 || location.compare(0, 8, "https://") == 0;
}

/* The exit status and the line for a hub that failed its check before the command; the
 * same in the trace (error), for a trace that tells the whole run. */
int hubUnavailable(const std::string &location, const hx::Status &probe, bool isSample)
{
    const std::string why = hub::hidePasswords(probe.message(), location);
    const unsigned flags =
        traceUnit.generation == RAS1_generation ? traceUnit.flags : RAS1_Sync(&traceUnit);
    if ((flags & RAS1_FLAG_ERROR) != 0)
        RAS1_Printf(&traceUnit, __LINE__, "the check of the hub %s failed (status %d): %s",
                    hub::displayLocation(location).c_str(), probe.code(), why.c_str());
    if (probe.code() == hub::kLocalFileUnreadable || probe.code() == hub::kLocalFileUnusable) {
        std::fprintf(stderr, "hxcli: %s\n", why.c_str());
        return probe.code() == hub::kLocalFileUnreadable ? cmdline::kExitNoInput
                                                         : cmdline::kExitConfig;
    }
    /* A list of servers names each with its reason (hubfleetclient.h). */
    if (isServed(location) && location.find(',') != std::string::npos)
        std::fprintf(stderr, "hxcli: %s\n", why.c_str());
    else
        std::fprintf(stderr, "hxcli: the hub %s cannot be %s: %s\n",
                     hub::displayLocation(location).c_str(),
                     isServed(location) ? "reached" : "opened", why.c_str());
    if (isSample)
        std::fprintf(stderr, "hxcli: this is the sample hub that the build makes; "
                             "name another with --hub HUB or HX_HUB\n");
    return kExitHubUnavailable;
}

/* After a command that ended with 0 and listed nothing, having found nothing: its listing
 * without rows, in a format that writes one (the CSV header, JSON "[]"). 0, or what
 * outputResourceData answered. */
int writeEmptyListing(const hx::CommandInfo &command, const std::vector<char *> &commandArguments)
{
    const hx::Session &session = hx::session();
    const hx::ListingFormat &format =
        session.output != nullptr ? *session.output : hx::defaultListingFormat();
    std::vector<std::string> keys = hx::listingColumns(command, commandArguments);
    if (keys.empty() || !format.writesEmptyListing)
        return 0;
    std::vector<char *> headings;
    for (std::string &key : keys)
        headings.push_back(key.data());
    char **headingList = headings.data();
    return outputResourceData(&headingList, static_cast<int>(headings.size()), 1, 0,
                              command.listing->resourceFile, nullptr, 1, 0);
}

/* Shows what the command left in the message buffer. */
void reportCommandMessage(const hx::CommandInfo &command, const char *message, int code)
{
    hx::MessageReference ref;
    if (message[0] == '\0') {
        if (code != 0)
            std::fprintf(stderr, "hxcli: %s failed with code %d\n", command.name, code);
        return;
    }
    if (!hx::parseMessageReference(message, ref)) {
        std::fprintf(stderr, "hxcli: %s ended with code %d and the message '%s'\n", command.name,
                     code, message);
        return;
    }
    const char *param = ref.parameter.c_str();
    hx::showMessage(stderr, command.messageFile, ref.key.c_str(), &param, ref.hasParameter ? 1 : 0,
                    true, true);
}

int exitCodeFor(const hx::CommandInfo &command, int code)
{
    if (code >= 0 && code <= kExitCommandCodeLimit)
        return code;
    std::fprintf(stderr, "hxcli: %s returned code %d\n", command.name, code);
    return kExitCommandCodeLimit;
}

int run(int argc, char **argv)
{
    const Words words{argc, argv};
    hx::CliOptions options;
    if (hx::Status s = hx::parseCliOptions(argc, argv, options); !s.ok())
        return usageError(words, s.message());
    /* The trace settings are read now, so that a word of HX_TRACE that names no level is
     * told whatever the command then traces. */
    RAS1_Sync(&traceUnit);
    if (options.help)
        return printed(hx::usageText());
    if (options.version)
        return printed(hx::versionText());
    const char *commandName = argv[options.commandIndex];
    const hx::CommandInfo *command = hx::findCommand(commandName);
    if (command == nullptr && std::strcmp(commandName, kHelpCommand) == 0)
        return help(words, options.commandIndex);
    if (command == nullptr)
        return usageError(words, unknownCommand(commandName));
    hx::CommandLine line;
    const std::vector<char *> arguments(argv + options.commandIndex + 1, argv + argc);
    if (hx::Status s = hx::checkCommandLine(*command, arguments, line); !s.ok())
        return commandUsageError(words, *command, s.message());
    if (line.help)
        return printed(hx::commandUsageText(*command));
    if (hx::Status s = hx::applyHostOptions(line.hostArguments, options); !s.ok())
        return commandUsageError(words, *command, s.message());
    std::string givenHub;
    if (hx::Status s = hx::givenHubLocation(options, givenHub); !s.ok())
        return usageError(words, s.message());

    hx::Installation installation;
    if (hx::Status s = hx::findInstallation(installation); !s.ok()) {
        std::fprintf(stderr, "hxcli: %s\n", s.message().c_str());
        return kExitModule;
    }
    hx::CommandModule module;
    if (hx::Status s = module.load(installation.moduleLoadPath(command->moduleFile),
                                   installation.modulePath(command->moduleFile), command->entry);
        !s.ok()) {
        std::fprintf(stderr, "hxcli: %s\n", s.message().c_str());
        return kExitModule;
    }

    const bool isSample = givenHub.empty();
    hx::Session &session = hx::session();
    /* However the command ends, its responses are released and its hub connection closed. */
    struct SessionEnd {
        hx::Session &session;
        ~SessionEnd() { session.end(); }
    } sessionEnd{session};
    session.hubPath = isSample ? installation.sampleHub() : givenHub;
    session.resourceDir = installation.resourceDir();
    session.output = options.output;
    session.headings = options.headings;
    session.csvCrlf = options.csvCrlf;
    /* The hub client is made with the settings the service options give, else the
     * environment's, else their defaults. */
    session.clientSettings = hub::clientSettings(options.settings);
    if (hx::Status probe = hx::probeHub(session.hubPath); !probe.ok())
        return hubUnavailable(session.hubPath, probe, isSample);

    /* The entry sees the program as argv[0], the command as argv[1], then its arguments. */
    std::vector<char *> commandArgv = {argv[0], argv[options.commandIndex]};
    commandArgv.insert(commandArgv.end(), line.commandArguments.begin(),
                       line.commandArguments.end());
    commandArgv.push_back(nullptr);

    /* Only the start is cleared: zeroing the whole mebibyte would touch every page of it. */
    std::unique_ptr<char[]> message(new char[HX_MSGBUF_SIZE]);
    message[0] = '\0';
    char *messageBuffer = message.get();
    char completionFlag = 'N';
    char queryReadyFlag = 'N';
    const int code =
        module.entry()(static_cast<int>(commandArgv.size() - 1), commandArgv.data(), &messageBuffer,
                       nullptr, 0, nullptr, &completionFlag, &queryReadyFlag, nullptr);
    message[HX_MSGBUF_SIZE - 1] = '\0';
    hx::traceHubServer();

    /* A failed write of the listing is hxcli's to report: the command only knows that its
     * listing failed (and says the request failed). */
    int outputError = session.outputError != 0 ? session.outputError : hx::finishStandardOutput();
    const bool outOfMemory = session.outOfMemory || session.allocationFailed();
    if (outputError == 0 && code == 0 && session.listingsWritten == 0 && !outOfMemory) {
        if (writeEmptyListing(*command, line.commandArguments) != 0 && session.outputError == 0)
            return kExitInternal;
        outputError = session.outputError != 0 ? session.outputError : hx::finishStandardOutput();
    }
    if (outputError != 0)
        return hx::outputFailure("the listing", outputError);
    reportCommandMessage(*command, message.get(), code);
    /* The module's message tells what to do; this line who was refused, and where. */
    if (code == kCommandNotAuthorized && !session.authorizationRefusal.empty())
        std::fprintf(stderr, "hxcli: %s\n", session.authorizationRefusal.c_str());
    if (outOfMemory) {
        /* The host said so already when one of its services ran out; not when the command
         * itself did. */
        if (!session.outOfMemory)
            std::fprintf(stderr, "hxcli: the command ran out of memory\n");
        return kExitOutOfMemory;
    }
    return exitCodeFor(*command, code);
}

} // namespace

int main(int argc, char **argv)
{
    hx::reserveStandardDescriptors();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "hxcli: out of memory\n");
        return kExitOutOfMemory;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "hxcli: the command was stopped by an internal error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "hxcli: the command was stopped by an internal error\n");
    }
    return kExitInternal;
}
