// Fuzzes the module's text surgery: the host name inside a host-address value, the error
// report's splitting of comma-separated parameters, and the reserved-field parser. The
// input is split at its first NUL byte: host-address value, then the parameter text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/vrxstring.h"
#include "tests/support/fakehost.h"
#include "vrx/cli/vrxcliutil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *begin = reinterpret_cast<const char *>(data);
    const char *split = static_cast<const char *>(std::memchr(begin, '\0', size));
    std::string hostaddr(begin, split != nullptr ? static_cast<std::size_t>(split - begin) : size);
    std::string params = split != nullptr ? std::string(split + 1, begin + size) : std::string();

    AgentInfo *record = static_cast<AgentInfo *>(std::malloc(sizeof(AgentInfo)));
    std::memset(record, 'Z', sizeof(AgentInfo)); // no terminators: overreads would show
    m_currentAgentInfo = record;
    initAgentInfoStruct();

    char *hostName = nullptr;
    getHostnameFromHostaddrResponse(hostaddr.c_str(), &hostName);
    if (hostName != nullptr && std::strlen(hostName) > 32)
        std::abort(); // a host name that does not fit the record is never delivered
    std::free(hostName);

    std::vector<char> modifiable(params.begin(), params.end());
    modifiable.push_back('\0');
    displayDeploymentErrorMessage("001E", modifiable.data());

    VRX::String level, scratch;
    VRX::Util::parseReserved(VRX::String(hostaddr.c_str()), level, scratch, scratch, scratch,
                             scratch);

    m_currentAgentInfo = nullptr;
    std::free(record);
    fakehost::reset();
    return 0;
}
