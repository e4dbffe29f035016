/*
 * The registry of storage engines: which engine serves a hub location.
 *
 * A location is a plain file path ("hub.db", "/var/hub.db", even "file:x", which is a file
 * of that name) or a URL whose scheme names the engine ("postgresql://host/db"). The engines
 * built in are those of HUB_ENGINES in platform/hub/CMakeLists.txt, each in a folder of its
 * own that defines hub::<name>::engine().
 */
#ifndef PLATFORM_HUB_STORAGE_HUBENGINES_H
#define PLATFORM_HUB_STORAGE_HUBENGINES_H

#include "platform/hub/core/hublocation.h"
#include "platform/hub/storage/hubstorage.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hub
{

class EngineRegistry
{
public:
    /* A registry of `engines`, asked in this order; they outlive it. */
    explicit EngineRegistry(std::vector<const Engine *> engines) : engines_(std::move(engines)) {}

    /* The engines built into this program. */
    static const EngineRegistry &builtIn();

    /* The first engine that serves the scheme of `location`; kUnreachable, naming the scheme,
     * when none does. */
    hx::Status find(std::string_view location, const Engine *&engine) const;

private:
    std::vector<const Engine *> engines_;
};

} // namespace hub

#endif
