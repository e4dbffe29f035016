/*
 * Bounded copies into the fixed-width text fields of the current agent record.
 */
#ifndef VRX_CLI_VRXCLIFIELD_H
#define VRX_CLI_VRXCLIFIELD_H

#include <cstddef>
#include <cstring>

namespace vrxcli {

/* True when `text` (null counts as empty) fits a field of `width` bytes with its NUL. */
inline bool fitsField(const char *text, std::size_t width) noexcept
{
    return text == nullptr || strnlen(text, width) < width;
}

/* Copies `text` into `field` when it fits with its terminator and returns true; otherwise
 * leaves the field as it was and returns false. A value is never cut. */
template <std::size_t N>
bool copyToField(char (&field)[N], const char *text) noexcept
{
    if (!fitsField(text, N))
        return false;
    if (text == nullptr) {
        field[0] = '\0';
        return true;
    }
    std::memcpy(field, text, std::strlen(text) + 1);
    return true;
}

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLIFIELD_H */
