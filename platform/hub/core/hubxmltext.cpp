#include "platform/hub/core/hubxmltext.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace hub
{

namespace
{

/* Byte classes for escaping: plain, written as an entity, refused control character,
 * start of a multi-byte sequence. */
enum ByteClass : unsigned char { kPlain, kEscape, kControl, kMultiByte };

struct ByteClasses {
    ByteClass of[256];
    ByteClasses()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = c < 0x20 ? kControl : c < 0x80 ? kPlain : kMultiByte;
        for (unsigned char c : {'&', '<', '>'})
            of[c] = kEscape;
    }
};

const ByteClasses kByteClasses;

/* Length of the UTF-8 sequence at p (at most `left` bytes) that XML can carry, or 0. */
std::size_t xmlCharLength(const unsigned char *p, std::size_t left)
{
    unsigned char c = p[0];
    auto cont = [&](std::size_t i, unsigned char lo, unsigned char hi) {
        return i < left && p[i] >= lo && p[i] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        unsigned char hi = c == 0xED ? 0x9F : 0xBF; /* no surrogates */
        if (!cont(1, lo, hi) || !cont(2, 0x80, 0xBF))
            return 0;
        if (c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
            return 0; /* U+FFFE, U+FFFF */
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

/* False only when none of the eight bytes of `word` is a control byte, a byte of 0x80 or
 * above, or one of & < >. (True may also be said of some words of plain bytes next to
 * such a byte: those are then looked at byte by byte.) */
bool mayHoldSpecialByte(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    auto hasZeroByte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    const std::uint64_t high = word & kHighs;
    const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighs;
    const std::uint64_t ampersand = hasZeroByte(word ^ (kOnes * '&'));
    const std::uint64_t angle = hasZeroByte((word | (kOnes * 0x02)) ^ (kOnes * '>')); /* < or > */
    return (high | control | ampersand | angle) != 0;
}

/* Writes the entity of an escaped byte at `out`; returns its end. */
char *writeReference(char *out, unsigned char c)
{
    switch (c) {
    case '&': std::memcpy(out, "&amp;", 5); return out + 5;
    case '<': std::memcpy(out, "&lt;", 4); return out + 4;
    default: std::memcpy(out, "&gt;", 4); return out + 4;
    }
}

} // namespace

char *writeEscaped(char *out, const unsigned char *text, std::size_t length)
{
    const unsigned char *const end = text + length;
    while (text < end) {
        /* Runs of plain bytes, the bulk of every value, are found eight bytes at a time and
         * copied in one piece. */
        const unsigned char *run = text;
        while (end - text >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text, 8);
            if (mayHoldSpecialByte(word))
                break;
            text += 8;
        }
        while (text < end && kByteClasses.of[*text] == kPlain)
            ++text;
        if (text != run) {
            std::memcpy(out, run, static_cast<std::size_t>(text - run));
            out += text - run;
            if (text == end)
                break;
        }
        switch (kByteClasses.of[*text]) {
        case kEscape:
            out = writeReference(out, *text);
            ++text;
            break;
        case kMultiByte: {
            std::size_t n = xmlCharLength(text, static_cast<std::size_t>(end - text));
            if (n == 0)
                return nullptr;
            std::memcpy(out, text, n);
            out += n;
            text += n;
            break;
        }
        default: return nullptr;
        }
    }
    return out;
}

bool isXmlSpace(const char *text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n')
            return false;
    return true;
}

} // namespace hub
