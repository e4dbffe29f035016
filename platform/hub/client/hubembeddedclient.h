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
    /* Ok when requests may be served: no check has been made, or the last one passed. After a
     * check that could not be answered, the check once more, whose failure is the request's;
     * after a refusal, the refusal. The requests of this process are all the hub serves it,
     * so a user whose authorisation was refused or cannot be checked reads nothing. */
    hx::Status mayRequest();
    hx::Status checkAuthorization();

    HubConnection connection_;
    hx::Status refusal_;
    /* Set while a check runs and left set when it throws std::bad_alloc, so that a check
     * that ran out of memory counts as one that could not be answered. */
    bool unanswered_ = false;
};

} // namespace hub

#endif
