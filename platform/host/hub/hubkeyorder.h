/*
 * The order of an answer's rows: bytewise by key, equal keys in arrival order.
 */
#ifndef PLATFORM_HOST_HUB_HUBKEYORDER_H
#define PLATFORM_HOST_HUB_HUBKEYORDER_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace hub {

/* The indices of `keys` (fewer than 2^32) in the order of their keys, compared bytewise (a
 * key that is a prefix of another comes first), equal keys by index. Throws std::bad_alloc
 * when memory runs out. */
std::vector<std::uint32_t> orderByKey(const std::vector<std::string_view> &keys);

} // namespace hub

#endif
