// Fuzzes what a user types to the host: a command's arguments checked against the command
// table, and the message references a command leaves. The input is split at NUL bytes into
// the arguments of listsystems; the whole input is also read as a message reference.
//
// Invariants: an accepted line hands the module a subsequence of the arguments, in order, and
// the host options the rest; checking what the module was handed again accepts it unchanged.

#include "platform/hostsvc/hxmessages.h"
#include "platform/hxcli/hxclicommandline.h"
#include "platform/hxcli/hxclicommands.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    hx::MessageReference reference;
    if (hx::parseMessageReference(text.c_str(), reference) && reference.key.empty())
        std::abort();

    std::vector<std::string> words;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t nul = text.find('\0', at);
        const std::size_t end = nul == std::string::npos ? text.size() : nul;
        words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::vector<char *> arguments;
    for (std::string &w : words)
        arguments.push_back(w.data());

    const hx::CommandInfo *command = hx::findCommand("listsystems");
    if (command == nullptr)
        std::abort();
    hx::CommandLine line;
    if (!hx::checkCommandLine(*command, arguments, line).ok() || line.help)
        return 0;
    if (line.commandArguments.size() + line.hostArguments.size() != arguments.size())
        std::abort(); // every argument went to the module or to the host
    std::size_t next = 0;
    for (char *argument : line.commandArguments) {
        while (next < arguments.size() && arguments[next] != argument)
            ++next;
        if (next == arguments.size())
            std::abort(); // out of order, or not one of the arguments
        ++next;
    }
    hx::CommandLine again;
    if (!hx::checkCommandLine(*command, line.commandArguments, again).ok() ||
        again.commandArguments != line.commandArguments || !again.hostArguments.empty())
        std::abort();
    (void)hx::listingColumns(*command, line.commandArguments);
    return 0;
}
