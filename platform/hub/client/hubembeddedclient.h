/*
 * The client of a hub that this process opens itself, through the storage engine of its
 * location, and serves its own requests on (hubserver.h).
 */
#ifndef PLATFORM_HUB_CLIENT_HUBEMBEDDEDCLIENT_H
#define PLATFORM_HUB_CLIENT_HUBEMBEDDEDCLIENT_H

#include "platform/hub/client/hubclient.h"
#include "platform/hub/client/hubpipeline.h"
#include "platform/hub/storage/hubconnection.h"

#include <cstddef>

namespace hub
{

/* The row bytes an answer of a hub this process opens itself gathers before its rows are
 * handed on as they are read: one chunk of its pipeline, so that the other thread takes in a
 * listing's rows beside the query from the second chunk on. A service, which reads for many
 * clients at once, keeps the engine's own larger bound: each answer past it is merged
 * with rows held of its own, in each of the service's threads. */
constexpr std::size_t kEmbeddedGatherBytes = kPipelineChunkBytes;

class EmbeddedClient : public Client
{
public:
    explicit EmbeddedClient(std::string location,
                            const EngineRegistry &engines = EngineRegistry::builtIn())
        : connection_(std::move(location), engines, OpenOptions{kEmbeddedGatherBytes})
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
