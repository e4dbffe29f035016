/*
 * Serves requests inside this process: a query text is built into a request and run on the hub
 * that connection_ provides, with the answer gathered whole or handed on in chunks. Both query
 * paths first pass mayRequest(), which relies on the outcome that authorizeUser() stored in
 * refusal_ and unanswered_. A refusal therefore lasts until authorizeUser() is called again, while
 * a check that could not be answered is repeated by the next request.
 */
#include "platform/hub/client/hubembeddedclient.h"

#include "platform/hub/client/hubpipeline.h"
#include "platform/hub/core/hublocation.h"
#include "platform/hub/core/hubuser.h"
#include "platform/hub/request/hubrequest.h"
#include "platform/hub/server/hubserver.h"

namespace hub
{

hx::Status EmbeddedClient::check()
{
    const Engine *engine = nullptr;
    if (hx::Status status = connection_.engine(engine); !status.ok())
        return status;
    // The engine judges the location before the hub is asked for, so a location it rejects ends
    // the check here.
    if (hx::Status status = engine->checkLocation(location()); !status.ok())
        return status;
    Hub *hub = nullptr;
    if (hx::Status status = connection_.hub(hub); !status.ok())
        return status;
    return hub->checkSchema();
}

hx::Status EmbeddedClient::query(std::string_view queryText, ByteBuffer &answer)
{
    // Cleared before the permission test, so a refused request leaves no earlier answer behind.
    answer.clear();
    if (hx::Status status = mayRequest(); !status.ok())
        return status;
    return serveRequest(connection_, buildRequest(queryText), answer);
}

hx::Status EmbeddedClient::streamQuery(std::string_view queryText, AnswerChunks &chunks)
{
    if (hx::Status status = mayRequest(); !status.ok())
        return status;
    return serveRequestPipelined(connection_, buildRequest(queryText), chunks);
}

hx::Status EmbeddedClient::mayRequest()
{
    if (unanswered_)
        return authorizeUser();
    return refusal_;
}

hx::Status EmbeddedClient::authorizeUser()
{
    unanswered_ = true;
    refusal_ = hx::Status();
    hx::Status status = checkAuthorization();
    if (status.code() == kNotAuthorized)
        refusal_ = status;
    // Ok and kNotAuthorized both settle the question; another code, say kHubFailure, leaves it
    // open and the next request checks again.
    unanswered_ = !status.ok() && status.code() != kNotAuthorized;
    return status;
}

hx::Status EmbeddedClient::checkAuthorization()
{
    std::string user;
    // A user whose name cannot be found counts as refused, not as unanswered, so later requests
    // get this refusal without a new check.
    if (hx::Status status = effectiveUserName(user); !status.ok())
        return hx::Status(kNotAuthorized, status.message());
    const std::string unanswered = "the authorisation of user [" + user + "] on hub [" +
                                   displayLocation(location()) + "] cannot be checked: ";
    Hub *hub = nullptr;
    if (hx::Status status = connection_.hub(hub); !status.ok())
        return hx::Status(status.code(), unanswered + status.message());
    bool authorized = false;
    if (hx::Status status = hub->isAuthorized(user, authorized); !status.ok())
        return hx::Status(status.code(), unanswered + status.message());
    /* The process runs as `user` on this machine: the entry of every local user counts. */
    if (!authorized) {
        if (hx::Status status = hub->isAuthorized(kEveryLocalUser, authorized); !status.ok())
            return hx::Status(status.code(), unanswered + status.message());
    }
    if (!authorized)
        return hx::Status(kNotAuthorized, "user [" + user + "] is not authorised on hub [" +
                                              displayLocation(location()) + "]");
    return hx::Status();
}

} // namespace hub
