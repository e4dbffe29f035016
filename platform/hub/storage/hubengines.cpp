/*
 * Builds the list of engines by including one generated list twice, first to declare each engine's
 * accessor and then to collect the addresses they return. A lookup reduces a location to its
 * scheme and asks the engines in list order until one accepts it.
 */
#include "platform/hub/storage/hubengines.h"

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

const EngineRegistry &EngineRegistry::builtIn()
{
    // Initialised on the first call and kept until the program exits, so a HubConnection can hold
    // a reference to it.
    static const EngineRegistry registry({
#define HUB_ENGINE(name) &name::engine(),
#include "hubengines.def"
#undef HUB_ENGINE
    });
    return registry;
}

hx::Status EngineRegistry::find(std::string_view location, const Engine *&engine) const
{
    // Cleared first, so that a failed lookup leaves null and not the caller's old pointer.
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
