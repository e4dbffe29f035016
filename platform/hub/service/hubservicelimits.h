/*
 * The bounds of the hub service: what one connection and one request may take before the
 * service refuses it (with an HTTP status, closing the connection) instead of growing or
 * waiting without end. The query's own bound is hublimits.h's (HX_QUERY_TIMEOUT).
 */
#ifndef PLATFORM_HUB_SERVICE_HUBSERVICELIMITS_H
#define PLATFORM_HUB_SERVICE_HUBSERVICELIMITS_H

#include <chrono>
#include <cstddef>

namespace hub
{

struct ServiceLimits {
    /* A request's body: a query text in the request format is a few KiB at most. */
    std::size_t maxBodyBytes = 64 * 1024;
    /* The request line and header fields together. */
    std::size_t maxHeaderBytes = 8 * 1024;
    /* How long a kept connection may wait for its next request. */
    std::chrono::milliseconds idleTimeout{60 * 1000};
    /* How long one request may take to arrive whole, from its first byte (and a TLS
     * handshake to finish): a client that sends slowly is dropped. */
    std::chrono::milliseconds readTimeout{10 * 1000};
    /* How long one write of the answer may wait for the peer to read. */
    std::chrono::milliseconds writeTimeout{30 * 1000};
    /* Connections served at once; one more is refused. */
    std::size_t maxConnections = 128;
    /* How long one query may run (zero: no bound); hub::queryLimits() by default. */
    std::chrono::milliseconds queryTimeout{0};
};

} // namespace hub

#endif
