// Fuzzes the host's catalogue reader (the resource and message files) on any text: a parse
// either fails, leaving the catalogue empty, or gives entries whose texts are folded (no
// run of white space, no blank at either end).

#include "platform/hostsvc/hxcatalogue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    hx::Catalogue catalogue;
    const hx::Status parsed = catalogue.parse(reinterpret_cast<const char *>(data), size);
    if (!parsed.ok()) {
        if (!catalogue.entries().empty() || parsed.message().empty())
            std::abort(); // a refused file leaves nothing behind and says why
        return 0;
    }
    for (const auto &entry : catalogue.entries()) {
        const std::string &text = entry.second.text;
        if (!text.empty() && (text.front() == ' ' || text.back() == ' '))
            std::abort();
        if (text.find("  ") != std::string::npos)
            std::abort();
        if (catalogue.find(entry.first) != &entry.second)
            std::abort();
    }
    return 0;
}
