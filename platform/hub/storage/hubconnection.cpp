/*
 * Opens the hub on first use and hands out the same connection-owned pointer afterwards; when the
 * engine answers kUnreachable, a plain open of the file looks for the system's reason.
 */
#include "platform/hub/storage/hubconnection.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace hub
{

std::string hubFileFault(const Engine &engine, const std::string &location)
{
    if (std::strcmp(engine.name(), "sqlite") != 0)
        return "";
    // O_NONBLOCK keeps this open from waiting on a FIFO that has no writer.
    const int fd = ::open(location.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return "";
}

hx::Status HubConnection::hub(Hub *&hub)
{
    hub = hub_.get();
    if (hub)
        return hx::Status();
    const Engine *engine = nullptr;
    if (hx::Status status = this->engine(engine); !status.ok())
        return status;
    if (hx::Status status = engine->open(location_, options_, hub_); !status.ok()) {
        // Anything left here would be returned as an open hub by the next call.
        hub_.reset();
        if (status.code() == kUnreachable)
            if (const std::string fault = hubFileFault(*engine, location_); !fault.empty())
                return hx::Status(kUnreachable, fault);
        return status;
    }
    hub = hub_.get();
    return hx::Status();
}

} // namespace hub
