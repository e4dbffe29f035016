/*
 * The current agent record (m_currentAgentInfo): bounded copies into its fixed-width text
 * fields, and the record of one entry call. initAgentInfoStruct and the globals
 * m_currentAgentInfo and m_currentQueryType are in vrxclirecord.cpp.
 */
#ifndef VRX_CLI_VRXCLIRECORD_H
#define VRX_CLI_VRXCLIRECORD_H

#include <cstddef>
#include <cstring>

namespace vrxcli
{

/* True when `text` (null counts as empty) fits a field of `width` bytes with its NUL. */
inline bool fitsField(const char *text, std::size_t width) noexcept
{
    return text == nullptr || strnlen(text, width) < width;
}

/* Copies `text` into `field` when it fits with its terminator and returns true; otherwise
 * leaves the field as it was and returns false. A value is never cut. */
template <std::size_t N> bool copyToField(char (&field)[N], const char *text) noexcept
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

/* The record of one entry call: allocated, cleared with initAgentInfoStruct and made current
 * when constructed (std::bad_alloc when it cannot be allocated); released and unset when the
 * scope ends, on every way out. */
class CurrentRecord
{
public:
    CurrentRecord();
    ~CurrentRecord();
    CurrentRecord(const CurrentRecord &) = delete;
    CurrentRecord &operator=(const CurrentRecord &) = delete;
};

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLIRECORD_H */
