/*
 * The order of an answer's rows: bytewise by key, equal keys in arrival order.
 */
#ifndef PLATFORM_HUB_ORDER_HUBKEYORDER_H
#define PLATFORM_HUB_ORDER_HUBKEYORDER_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace hub
{

/* A list of keys laid end to end: key i is bytes [starts[i], starts[i + 1]) of `bytes`, so
 * `starts` holds one entry more than there are keys. */
struct KeyList {
    std::string_view bytes;
    const std::vector<std::size_t> &starts;

    std::size_t size() const { return starts.empty() ? 0 : starts.size() - 1; }
    std::string_view operator[](std::size_t i) const
    {
        return bytes.substr(starts[i], starts[i + 1] - starts[i]);
    }
};

/* The indices of `keys` (fewer than 2^32) in the order of their keys, compared bytewise (a
 * key that is a prefix of another comes first), equal keys by index. Throws std::bad_alloc
 * when memory runs out. */
std::vector<std::uint32_t> orderByKey(const KeyList &keys);

} // namespace hub

#endif
