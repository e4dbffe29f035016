/*
 * A row kept in memory by the engines that hold rows for a while (to sort them, or until their
 * turn comes): each value's length (4 bytes, native order), then its bytes, value after value.
 */
#ifndef PLATFORM_HUB_CORE_HUBPACKEDROW_H
#define PLATFORM_HUB_CORE_HUBPACKEDROW_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace hub
{

using PackedLength = std::uint32_t;

/* The bytes of the packed form of `columns` values. Throws std::length_error for a value of
 * 4 GiB or more. */
inline std::size_t packedRowBytes(const std::string_view *values, std::size_t columns)
{
    std::size_t bytes = columns * sizeof(PackedLength);
    for (std::size_t c = 0; c < columns; ++c) {
        if (values[c].size() > std::numeric_limits<PackedLength>::max())
            throw std::length_error("a value too long for one answer");
        bytes += values[c].size();
    }
    return bytes;
}

/* Writes the packed form of `columns` values at `at`, which has packedRowBytes() of room;
 * returns the end of what it wrote. */
inline char *packRow(char *at, const std::string_view *values, std::size_t columns)
{
    for (std::size_t c = 0; c < columns; ++c) {
        const PackedLength length = static_cast<PackedLength>(values[c].size());
        std::memcpy(at, &length, sizeof length);
        at += sizeof length;
        if (length)
            std::memcpy(at, values[c].data(), length);
        at += length;
    }
    return at;
}

/* Reads the `columns` values of the packed row at `at` into `values` (views into it); returns
 * where the row ends. */
inline const char *unpackRow(const char *at, std::string_view *values, std::size_t columns)
{
    for (std::size_t c = 0; c < columns; ++c) {
        PackedLength length;
        std::memcpy(&length, at, sizeof length);
        at += sizeof length;
        values[c] = std::string_view(at, length);
        at += length;
    }
    return at;
}

} // namespace hub

#endif
