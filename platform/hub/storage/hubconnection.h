/*
 * A hub opened for reading on first use and kept until the connection is destroyed: the state
 * that a client (or a server) holds for one hub location.
 */
#ifndef PLATFORM_HUB_STORAGE_HUBCONNECTION_H
#define PLATFORM_HUB_STORAGE_HUBCONNECTION_H

#include "platform/hub/storage/hubengines.h"
#include "platform/hub/storage/hubstorage.h"

#include <memory>
#include <string>

namespace hub
{

/* Why the hub file at `location` cannot be opened for reading, in the system's words
 * ("Permission denied"), which say more than the engine's ("unable to open database file");
 * empty when it opens, or when `engine` keeps its hubs in no file. Opens the file once. */
std::string hubFileFault(const Engine &engine, const std::string &location);

class HubConnection
{
public:
    /* A connection to the hub at `location`, served by the engine `engines` choose for it,
     * which opens it as `options` ask. */
    explicit HubConnection(std::string location,
                           const EngineRegistry &engines = EngineRegistry::builtIn(),
                           const OpenOptions &options = OpenOptions())
        : engines_(engines), location_(std::move(location)), options_(options)
    {
    }

    const std::string &location() const { return location_; }

    /* The engine that serves the location. */
    hx::Status engine(const Engine *&engine) const { return engines_.find(location_, engine); }

    /* The open hub: opened now unless it is open already. After a failure nothing is kept, so
     * the next call tries again. A hub file that cannot be opened is kUnreachable with the
     * system's reason (hubFileFault). */
    hx::Status hub(Hub *&hub);

private:
    const EngineRegistry &engines_;
    std::string location_;
    OpenOptions options_;
    std::unique_ptr<Hub> hub_;
};

} // namespace hub

#endif
