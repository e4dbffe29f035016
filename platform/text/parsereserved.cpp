// VRX::Util::parseReserved: the reserved field "KEY=VALUE;KEY=VALUE;...".

#include <cstring>

#include "host/vrxstring.h"

namespace VRX
{
namespace Util
{

namespace
{

// The keys read, in the order of the outputs.
enum Key { kLevel, kBuild, kOs, kArch, kDate, kKeyCount, kOther = kKeyCount };

// A run of the reserved text: a value, not NUL-terminated.
struct Span {
    const char *text = nullptr; // null while the key has not been seen
    unsigned length = 0;
};

// Which key `key` (of `length` characters) is; compared with fixed-size memcmp, which
// compilers reduce to a load and a compare, as the keys of every row are read.
Key keyOf(const char *key, unsigned length)
{
    switch (length) {
    case 2: return std::memcmp(key, "OS", 2) == 0 ? kOs : kOther;
    case 3:
        return std::memcmp(key, "LVL", 3) == 0   ? kLevel
               : std::memcmp(key, "BLD", 3) == 0 ? kBuild
                                                 : kOther;
    case 4:
        return std::memcmp(key, "ARCH", 4) == 0   ? kArch
               : std::memcmp(key, "DATE", 4) == 0 ? kDate
                                                  : kOther;
    default: return kOther;
    }
}

} // namespace

bool parseReserved(const String &reserved, String &level, String &build, String &os, String &arch,
                   String &date)
{
    // The values are read from the text in place: an output that is the text itself would
    // change under them, so that case reads a copy.
    String *outputs[] = {&level, &build, &os, &arch, &date};
    for (String *output : outputs) {
        if (output == &reserved) {
            const String copy(reserved); // NOLINT(performance-unnecessary-copy-initialization)
            return parseReserved(copy, level, build, os, arch, date);
        }
    }

    // One scan: each piece's key up to its '=', then its value up to the next ';'.
    Span values[kKeyCount];
    const char *piece = reserved.data_;
    const char *const end = piece + reserved.length_;
    while (piece != end) {
        const char *equals = piece;
        while (equals != end && *equals != '=' && *equals != ';')
            ++equals;
        if (equals == end || *equals == ';') {
            if (equals != piece) // a piece without '='; an empty one is skipped
                return false;
            piece = equals == end ? end : equals + 1;
            continue;
        }
        if (equals == piece)
            return false;
        const char *value = equals + 1;
        const char *separator = static_cast<const char *>(
            std::memchr(value, ';', static_cast<std::size_t>(end - value)));
        const char *pieceEnd = separator != nullptr ? separator : end;
        const Key key = keyOf(piece, static_cast<unsigned>(equals - piece));
        if (key != kOther && values[key].text == nullptr) {
            values[key].text = value;
            values[key].length = static_cast<unsigned>(pieceEnd - value);
        }
        piece = separator != nullptr ? separator + 1 : end;
    }

    if (values[kLevel].text == nullptr || values[kLevel].length != 2)
        return false;
    // Assigned in this order so that outputs which are one string end with DATE: an output
    // that a later one is the same string as would be overwritten, so it is left out.
    for (unsigned k = 0; k < kKeyCount; ++k) {
        bool overwritten = false;
        for (unsigned later = k + 1; later < kKeyCount; ++later)
            overwritten = overwritten || outputs[later] == outputs[k];
        if (!overwritten)
            outputs[k]->set(values[k].text != nullptr ? values[k].text : "", values[k].length);
    }
    return true;
}

} // namespace Util
} // namespace VRX
