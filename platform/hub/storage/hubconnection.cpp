#include "platform/hub/storage/hubconnection.h"

namespace hub
{

hx::Status HubConnection::hub(Hub *&hub)
{
    hub = hub_.get();
    if (hub)
        return hx::Status();
    const Engine *engine = nullptr;
    if (hx::Status status = this->engine(engine); !status.ok())
        return status;
    if (hx::Status status = engine->open(location_, options_, hub_); !status.ok()) {
        hub_.reset();
        return status;
    }
    hub = hub_.get();
    return hx::Status();
}

} // namespace hub
