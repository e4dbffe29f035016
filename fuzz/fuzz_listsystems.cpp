// Fuzzes the listsystems command: the argument vector and the hub's answers come from the
// input, the host is the scripted fake. The input is split at NUL bytes: the first section
// holds the arguments, one per line (a first line "!" makes the user unauthorised); every
// further section scripts one answer, its first byte choosing the request status ('U': the
// hub cannot be reached, 'E': another failure, anything else: success) and the rest being
// the response in the fake host's format.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/hostsvc.h"
#include "tests/support/fakehost.h"
#include "vrx/cli/vrxcliutil.h"

namespace
{

std::vector<std::string> sections(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\0')
            out.emplace_back();
        else
            out.back() += static_cast<char>(data[i]);
    }
    return out;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

// The module's state starts afresh for every input, as it does for every command.
void resetModule()
{
    detailOption = 0;
    nonStandardOption = 0;
    m_agentTypeArray.clear();
    m_serversArray.clear();
    m_numAgentTypes = 0;
    m_numServers = 0;
    m_currentQueryType = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fakehost::MessageBuffer *buffer = new fakehost::MessageBuffer();
    resetModule();
    fakehost::reset();
    fakehost::state().twoDigitTypes["00000000800000000000000000000000"] = "HV";
    fakehost::state().twoDigitTypes["0000000000000000000000000000000W"] = "WV";

    std::vector<std::string> parts = sections(data, size);
    std::vector<std::string> args = lines(parts[0]);
    if (!args.empty() && args[0] == "!") {
        fakehost::state().authorized = false;
        args.erase(args.begin());
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string &part = parts[i];
        char selector = part.empty() ? '0' : part[0];
        int status = selector == 'U' ? HX_STATUS_HUB_UNREACHABLE : selector == 'E' ? 7 : 0;
        fakehost::answer(part.empty() ? part : part.substr(1), status);
    }

    std::vector<char *> argv;
    static char program[] = "hxcli", command[] = "listsystems";
    argv.push_back(program);
    argv.push_back(command);
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    char *response = nullptr;
    char completion = 'x', queryReady = 'x';
    int code = listsystems(static_cast<int>(argv.size() - 1), argv.data(), buffer->slot(), response,
                           0, nullptr, &completion, &queryReady, nullptr);
    if (!buffer->sentinelIntact() || completion != 'Y' || queryReady != 'N' ||
        m_currentAgentInfo != nullptr)
        std::abort();
    if (code == 0 && buffer->text()[0] != '\0')
        std::abort(); // success leaves the buffer empty
    if (code != 0 && buffer->text()[0] == '\0') {
        // A failure leaves a message reference, or (an answer that cannot be parsed) has
        // shown the nothing-found message instead.
        const std::vector<fakehost::Message> &shown = fakehost::state().messages;
        if (shown.empty() || (shown.back().key != "002I" && shown.back().key != "005I"))
            std::abort();
    }
    fakehost::reset();
    return 0;
}
