/*
 * The hub's side of one request: from the request text to the answer text.
 */
#ifndef PLATFORM_HUB_SERVER_HUBSERVER_H
#define PLATFORM_HUB_SERVER_HUBSERVER_H

#include "platform/hub/core/hubbuffers.h"
#include "platform/hub/core/hubstatus.h"
#include "platform/hub/storage/hubconnection.h"

#include <string_view>

namespace hub
{

/* Reads the request (hubrequest.h), parses its query (hubquery.h) and runs it on the hub of
 * `connection`, which opens it when it is not open yet. Ok with the answer (hubanswer.h) in
 * `answer`; otherwise the request status, saying what was wrong. The request is checked
 * before the hub is opened, so a malformed request is never reported as an unreachable hub. */
hx::Status serveRequest(HubConnection &connection, std::string_view request, ByteBuffer &answer);

} // namespace hub

#endif
