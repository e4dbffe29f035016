/*
 * The hub service's side of one connection: HTTP/1.1 requests read one after another (kept
 * alive), each authorised against the hub's AUTHUSERS for the identity that the transport
 * established, each answered with an HTTP status, the hub's status and, for a query, the
 * answer streamed in chunks. docs/hub-service.md describes the protocol.
 */
#ifndef PLATFORM_HUB_SERVICE_HUBHTTPCONNECTION_H
#define PLATFORM_HUB_SERVICE_HUBHTTPCONNECTION_H

#include "platform/hub/service/hubservicelimits.h"
#include "platform/hub/service/hubservicemetrics.h"
#include "platform/hub/service/hubtransport.h"
#include "platform/hub/storage/hubconnection.h"

#include <functional>
#include <string>

namespace hub
{

/* What the service knows of the peer before its first request. */
struct Peer {
    std::string address; /* for the log: "unix:PATH" or "ADDRESS:PORT" */
    std::string user;    /* the identity from the transport; "" when it gave none */
};

/* One line for the service's log (no line end). */
using ServiceLog = std::function<void(const std::string &line)>;

/* Serves the requests that arrive on `transport` until the peer closes, the connection
 * fails or idles past its bound, a request is refused in a way that closes it, or `stopFd`
 * (-1: none) becomes readable between two requests. A request in flight is always finished.
 * Requests run on `hub`, opened on first use. Logs one line per request and per refusal, and
 * counts each in `metrics`, which GET /metrics then tells (null: neither). */
void serveConnection(Transport &transport, const Peer &peer, HubConnection &hub,
                     const ServiceLimits &limits, int stopFd, const ServiceLog &log,
                     ServiceMetrics *metrics = nullptr);

} // namespace hub

#endif
