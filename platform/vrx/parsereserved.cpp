// VRX::Util::parseReserved: the reserved field "KEY=VALUE;KEY=VALUE;...".

#include <cstring>

#include "host/vrxstring.h"

namespace VRX {
namespace Util {

namespace {

struct Field {
    const char *key;
    const char *value = nullptr; // first occurrence, within the working copy
};

} // namespace

bool parseReserved(const String &reserved, String &level, String &build, String &os,
                   String &arch, String &date)
{
    CharStar copy = reserved.c_str();
    char *text = copy;

    Field fields[] = {{"LVL"}, {"BLD"}, {"OS"}, {"ARCH"}, {"DATE"}};
    char *piece = text;
    while (piece != nullptr) {
        char *end = std::strchr(piece, ';');
        if (end != nullptr)
            *end = '\0';
        if (*piece != '\0') {
            char *equals = std::strchr(piece, '=');
            if (equals == nullptr || equals == piece)
                return false;
            *equals = '\0';
            for (Field &field : fields) {
                if (field.value == nullptr && std::strcmp(field.key, piece) == 0)
                    field.value = equals + 1;
            }
        }
        piece = end == nullptr ? nullptr : end + 1;
    }

    if (fields[0].value == nullptr || std::strlen(fields[0].value) != 2)
        return false;
    // Assigned in this order so that outputs which are one string end with DATE.
    level.assign(fields[0].value);
    build.assign(fields[1].value);
    os.assign(fields[2].value);
    arch.assign(fields[3].value);
    date.assign(fields[4].value);
    return true;
}

} // namespace Util
} // namespace VRX
