/* The host's table of standard affinities. */

#include "host/hostsvc.h"
#include "platform/hostsvc/hxresources.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace
{

/* Each product's standard affinity is catalogued as <affinity key="PRODUCT">TEXT</...>. */
const char kAffinityFile[] = "hxaffinities.xml";
const std::size_t kAffinityLength = 32;

/* Standard affinity -> product, read once. Empty when the file cannot be read, which the
 * user is told once. */
const std::unordered_map<std::string, std::string> &productByAffinity()
{
    static const std::unordered_map<std::string, std::string> table = [] {
        std::unordered_map<std::string, std::string> byAffinity;
        const hx::Catalogue *affinities = nullptr;
        if (hx::Status s = hx::loadCatalogue(kAffinityFile, affinities); !s.ok()) {
            std::fprintf(stderr, "hxcli: standard affinities unavailable: %s\n",
                         s.message().c_str());
            return byAffinity;
        }
        for (const auto &entry : affinities->entries())
            if (entry.second.text.size() == kAffinityLength)
                byAffinity.emplace(entry.second.text, entry.first);
        return byAffinity;
    }();
    return table;
}

} // namespace

extern "C" char *getTwoDigitType(const char *affinity)
{
    if (affinity == nullptr || strnlen(affinity, kAffinityLength) < kAffinityLength)
        return nullptr;
    const auto &table = productByAffinity();
    auto it = table.find(std::string(affinity, kAffinityLength));
    if (it == table.end())
        return nullptr;
    char *product = new char[it->second.size() + 1];
    std::memcpy(product, it->second.c_str(), it->second.size() + 1);
    return product;
}
