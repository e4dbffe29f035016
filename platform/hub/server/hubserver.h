/*
 * The hub's side of one request: from the request text to the answer text.
 */
#ifndef PLATFORM_HUB_HUBSERVER_H
#define PLATFORM_HUB_HUBSERVER_H

#include "platform/hub/core/hubstatus.h"

#include <string>
#include <string_view>

namespace hub {

class Connection;

/* Reads the request (hubrequest.h), parses its query (hubquery.h) and runs it on the hub file
 * `hubPath` through `connection` (hubconnection.h), which opens it read-only when it is not
 * already open on that file. kOk with the answer (hubanswer.h) in `answer`; otherwise the
 * status, with `error` saying what was wrong. The request is checked before the hub file is
 * opened, so a malformed request is never reported as an unreachable hub. */
Status serveRequest(Connection &connection, const std::string &hubPath, std::string_view request,
                    std::string &answer, std::string &error);

} // namespace hub

#endif
