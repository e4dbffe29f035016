/* The host's table of standard affinities. */

#include "host/hostsvc.h"
#include "platform/hostsvc/hxresources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{

/* Each product's standard affinity is catalogued as <affinity key="PRODUCT">TEXT</...>. */
const char kAffinityFile[] = "hxaffinities.xml";
const std::size_t kAffinityLength = 32;

/* A standard affinity and its product. The table is a few entries, looked up for every row
 * of a listing: kept sorted by affinity and searched without allocating. */
struct StandardAffinity {
    char affinity[kAffinityLength];
    std::string product;
};

using AffinityTable = std::vector<StandardAffinity>;

bool affinityBefore(const StandardAffinity &entry, const char *affinity)
{
    return std::memcmp(entry.affinity, affinity, kAffinityLength) < 0;
}

/* The entry of `affinity` (kAffinityLength characters), or null. */
const StandardAffinity *findAffinity(const AffinityTable &table, const char *affinity)
{
    auto it = std::lower_bound(table.begin(), table.end(), affinity, affinityBefore);
    if (it == table.end() || std::memcmp(it->affinity, affinity, kAffinityLength) != 0)
        return nullptr;
    return &*it;
}

/* Standard affinities, read once. Empty when the file cannot be read, which the user is told
 * once. Of two products catalogued with one affinity, the first counts. */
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
        for (const auto &entry : affinities->entries()) {
            const std::string &text = entry.second.text;
            if (text.size() != kAffinityLength || findAffinity(byAffinity, text.data()) != nullptr)
                continue;
            StandardAffinity added{{}, entry.first};
            std::memcpy(added.affinity, text.data(), kAffinityLength);
            byAffinity.insert(std::lower_bound(byAffinity.begin(), byAffinity.end(), added.affinity,
                                               affinityBefore),
                              std::move(added));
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
    const StandardAffinity *found = findAffinity(productByAffinity(), affinity);
    if (found == nullptr)
        return nullptr;
    char *product = new char[found->product.size() + 1];
    std::memcpy(product, found->product.c_str(), found->product.size() + 1);
    return product;
}
