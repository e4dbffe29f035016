// The version column of a listing row.

#include "vrx/cli/vrxcliversion.h"

#include <cstddef>
#include <cstring>

#include "vrx/cli/vrxclimemory.h"

namespace vrxcli
{

// Measures both texts, then copies them to computed offsets on either side of the dot.
char *versionCell(const char *version, const VRX::String &level)
{
    if (version == nullptr)
        version = "";
    const std::size_t versionLength = std::strlen(version);
    const std::size_t levelLength = static_cast<std::size_t>(level.length());
    const VRX::CharStar levelText = level.c_str();
    // The extra two bytes are the dot and the terminator: "06.30" with "07" takes 5 + 1 + 2 + 1 =
    // 9.
    char *cell = static_cast<char *>(allocate(versionLength + 1 + levelLength + 1));
    std::memcpy(cell, version, versionLength);
    cell[versionLength] = '.';
    // The added byte copies the level's terminator, which ends the cell; an empty level leaves
    // "06.30.".
    std::memcpy(cell + versionLength + 1, static_cast<const char *>(levelText), levelLength + 1);
    return cell;
}

} // namespace vrxcli
