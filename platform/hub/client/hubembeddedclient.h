/*
 * The client of a hub that this process opens itself, through the storage engine of its
 * location, and serves its own requests on (hubserver.h).
 */
#ifndef PLATFORM_HUB_CLIENT_HUBEMBEDDEDCLIENT_H
#define PLATFORM_HUB_CLIENT_HUBEMBEDDEDCLIENT_H

#include "platform/hub/client/hubclient.h"
#include "platform/hub/storage/hubconnection.h"

namespace hub
{

class EmbeddedClient : public Client
{
public:
    explicit EmbeddedClient(std::string location,
                            const EngineRegistry &engines = EngineRegistry::builtIn())
        : connection_(std::move(location), engines)
    {
    }

    const std::string &location() const override { return connection_.location(); }
    hx::Status check() override;
    hx::Status query(std::string_view queryText, ByteBuffer &answer) override;
    hx::Status streamQuery(std::string_view queryText, AnswerChunks &chunks) override;
    hx::Status authorizeUser() override;

private:
    HubConnection connection_;
};

} // namespace hub

#endif
