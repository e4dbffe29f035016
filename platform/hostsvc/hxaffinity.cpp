/* The host's table of standard affinities. */

#include "host/hostsvc.h"
#include "platform/hostsvc/hxresources.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace
{

/* Each product's standard affinity is catalogued as <affinity key="PRODUCT">TEXT</...>. */
const char kAffinityFile[] = "hxaffinities.xml";
const std::size_t kAffinityLength = 32;

/* A standard affinity, held by value so that a lookup, made for every row of a listing,
 * allocates nothing. */
using Affinity = std::array<char, kAffinityLength>;

struct AffinityHash {
    std::size_t operator()(const Affinity &affinity) const noexcept
    {
        return std::hash<std::string_view>()(std::string_view(affinity.data(), affinity.size()));
    }
};

using AffinityTable = std::unordered_map<Affinity, std::string, AffinityHash>;

/* Standard affinity -> product, read once. Empty when the file cannot be read, which the
 * user is told once. */
const AffinityTable &productByAffinity()
{
    static const AffinityTable table = [] {
        AffinityTable byAffinity;
        const hx::Catalogue *affinities = nullptr;
        if (hx::Status s = hx::loadCatalogue(kAffinityFile, affinities); !s.ok()) {
            std::fprintf(stderr, "hxcli: standard affinities unavailable: %s\n",
                         s.message().c_str());
            return byAffinity;
        }
        for (const auto &entry : affinities->entries())
            if (entry.second.text.size() == kAffinityLength) {
                Affinity affinity;
                std::memcpy(affinity.data(), entry.second.text.data(), kAffinityLength);
                byAffinity.emplace(affinity, entry.first);
            }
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
    Affinity key;
    std::memcpy(key.data(), affinity, kAffinityLength);
    auto it = table.find(key);
    if (it == table.end())
        return nullptr;
    char *product = new char[it->second.size() + 1];
    std::memcpy(product, it->second.c_str(), it->second.size() + 1);
    return product;
}
