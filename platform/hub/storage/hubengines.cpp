#include "platform/hub/storage/hubengines.h"

#include <cctype>

namespace hub
{

/* hubengines.def, made by CMake from HUB_ENGINES, holds one HUB_ENGINE(name) per engine. */
#define HUB_ENGINE(name)                                                                           \
    namespace name                                                                                 \
    {                                                                                              \
    const Engine &engine();                                                                        \
    }
#include "hubengines.def"
#undef HUB_ENGINE

std::string locationScheme(std::string_view location)
{
    const std::size_t end = location.find("://");
    if (end == std::string_view::npos || end == 0 ||
        !std::isalpha(static_cast<unsigned char>(location[0])))
        return std::string();
    std::string scheme;
    for (char c : location.substr(0, end)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.')
            return std::string();
        scheme.push_back(static_cast<char>(std::tolower(byte)));
    }
    return scheme;
}

const EngineRegistry &EngineRegistry::builtIn()
{
    static const EngineRegistry registry({
#define HUB_ENGINE(name) &name::engine(),
#include "hubengines.def"
#undef HUB_ENGINE
    });
    return registry;
}

hx::Status EngineRegistry::find(std::string_view location, const Engine *&engine) const
{
    engine = nullptr;
    const std::string scheme = locationScheme(location);
    for (const Engine *candidate : engines_) {
        if (candidate->servesScheme(scheme)) {
            engine = candidate;
            return hx::Status();
        }
    }
    return hx::Status(kUnreachable, scheme.empty()
                                        ? std::string("no hub engine serves file paths")
                                        : "no hub engine serves " + scheme + ":// locations");
}

} // namespace hub
