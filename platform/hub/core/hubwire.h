/*
 * The numbers of the hub's binary formats (docs/wire-format.md): unsigned LEB128 varints,
 * seven bits a byte, least significant first, the high bit set on every byte but the last.
 * A value takes one byte below 128, so the lengths of short cells cost one byte each.
 */
#ifndef PLATFORM_HUB_CORE_HUBWIRE_H
#define PLATFORM_HUB_CORE_HUBWIRE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hub
{

/* The most bytes one varint takes (a 64-bit value). */
constexpr std::size_t kMaxVarintBytes = 10;

/* Writes `value` at `out`, which has room for kMaxVarintBytes; returns the end. */
inline char *putVarint(char *out, std::uint64_t value)
{
    while (value >= 0x80) {
        *out++ = static_cast<char>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

/* Reads bytes in order from a bounded range; every read checks the bound, and the first
 * read past it (or a varint of more than 64 bits) marks the reader failed for good. */
class WireReader
{
public:
    WireReader(const char *at, const char *end) : at_(at), end_(end) {}
    explicit WireReader(std::string_view bytes)
        : WireReader(bytes.data(), bytes.data() + bytes.size())
    {
    }

    bool failed() const { return failed_; }
    bool atEnd() const { return at_ == end_; }
    std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

    /* One byte; 0 once failed. */
    unsigned byte()
    {
        if (at_ == end_) {
            failed_ = true;
            return 0;
        }
        return static_cast<unsigned char>(*at_++);
    }

    /* One varint; 0 once failed. */
    std::uint64_t varint()
    {
        if (at_ != end_ && static_cast<unsigned char>(*at_) < 0x80)
            return static_cast<unsigned char>(*at_++);
        return longVarint();
    }

    /* The next `length` bytes; an empty view once failed (also when fewer are left). */
    std::string_view bytes(std::uint64_t length)
    {
        if (length > left()) {
            failed_ = true;
            at_ = end_;
            return std::string_view();
        }
        std::string_view piece(at_, static_cast<std::size_t>(length));
        at_ += length;
        return piece;
    }

    /* A length-prefixed piece: a varint, then that many bytes. */
    std::string_view piece() { return bytes(varint()); }

private:
    std::uint64_t longVarint()
    {
        std::uint64_t value = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            if (at_ == end_)
                break;
            const unsigned char b = static_cast<unsigned char>(*at_++);
            if (shift == 63 && b > 1)
                break;
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (b < 0x80)
                return value;
        }
        failed_ = true;
        at_ = end_;
        return 0;
    }

    const char *at_;
    const char *end_;
    bool failed_ = false;
};

} // namespace hub

#endif
