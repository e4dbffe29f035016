#include "platform/hub/client/hubclient.h"

#include "platform/hub/client/hubembeddedclient.h"

namespace hub
{

std::unique_ptr<Client> makeClient(const std::string &location)
{
    return std::make_unique<EmbeddedClient>(location);
}

} // namespace hub
