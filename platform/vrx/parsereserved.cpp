// VRX::Util::parseReserved: the reserved field "KEY=VALUE;KEY=VALUE;...".

#include <cstring>

#include "host/vrxstring.h"

namespace VRX {
namespace Util {

namespace {

// The keys read, in the order of the outputs.
const char *const kKeys[] = {"LVL", "BLD", "OS", "ARCH", "DATE"};
const unsigned kKeyCount = sizeof kKeys / sizeof kKeys[0];

// A run of the reserved text: a value, not NUL-terminated.
struct Span {
    const char *text = nullptr; // null while the key has not been seen
    unsigned length = 0;
};

bool isKey(const char *key, unsigned length, const char *name)
{
    return std::strlen(name) == length && std::memcmp(key, name, length) == 0;
}

} // namespace

bool parseReserved(const String &reserved, String &level, String &build, String &os,
                   String &arch, String &date)
{
    // The values are read from the text in place: an output that is the text itself would
    // change under them, so that case reads a copy.
    String *outputs[] = {&level, &build, &os, &arch, &date};
    for (String *output : outputs) {
        if (output == &reserved) {
            const String copy(reserved);
            return parseReserved(copy, level, build, os, arch, date);
        }
    }

    Span values[kKeyCount];
    const char *piece = reserved.data_;
    const char *const end = piece + reserved.length_;
    for (;;) {
        const char *separator =
            static_cast<const char *>(std::memchr(piece, ';', static_cast<std::size_t>(end - piece)));
        const char *pieceEnd = separator != nullptr ? separator : end;
        if (pieceEnd != piece) {
            const char *equals = static_cast<const char *>(
                std::memchr(piece, '=', static_cast<std::size_t>(pieceEnd - piece)));
            if (equals == nullptr || equals == piece)
                return false;
            const unsigned keyLength = static_cast<unsigned>(equals - piece);
            for (unsigned k = 0; k < kKeyCount; ++k) {
                if (values[k].text == nullptr && isKey(piece, keyLength, kKeys[k])) {
                    values[k].text = equals + 1;
                    values[k].length = static_cast<unsigned>(pieceEnd - (equals + 1));
                }
            }
        }
        if (separator == nullptr)
            break;
        piece = separator + 1;
    }

    if (values[0].text == nullptr || values[0].length != 2)
        return false;
    // Assigned in this order so that outputs which are one string end with DATE.
    for (unsigned k = 0; k < kKeyCount; ++k)
        outputs[k]->set(values[k].text != nullptr ? values[k].text : "", values[k].length);
    return true;
}

} // namespace Util
} // namespace VRX
