// A program of its own that uses the array and the text type and links only libvrx.

#include <cstdio>
#include <cstring>

#include "host/vrxstring.h"
#include "vrx/vrxarryi.h"

int main()
{
    VRX::Array<VRX::String> names;
    names.append(VRX::String("srvA"));
    names.append(VRX::String("srvB"));
    names.prepend(VRX::String("hub"));
    VRX::String joined;
    for (unsigned i = 0; i < names.getSize(); ++i) {
        if (i > 0)
            joined.append(VRX::String(","));
        joined.append(names[i]);
    }
    joined.toUpper();
    bool ok = std::strcmp(joined.c_str(), "HUB,SRVA,SRVB") == 0 && names.getCapacity() == 8;
    try {
        names[3];
        ok = false;
    } catch (const VRX::IndexOutOfBoundsException &e) {
        ok = ok && std::strcmp(e.getText(), "line: 259, file: ..//vrxarryi") == 0;
    }
    std::printf("%s\n", ok ? "standalone: ok" : "standalone: FAILED");
    return ok ? 0 : 1;
}
