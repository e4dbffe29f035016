/*
 * The bounds of the hub service: what one connection and one request may take before the
 * service refuses it (with an HTTP status, closing the connection) instead of growing or
 * waiting without end, and how the places to serve connections are shared between peers, so
 * that no peer, and no peer that has not shown who it is, can take them all. The query's own
 * bound is hublimits.h's (HX_QUERY_TIMEOUT). docs/security.md says what each one protects.
 */
#ifndef PLATFORM_HUB_SERVICE_HUBSERVICELIMITS_H
#define PLATFORM_HUB_SERVICE_HUBSERVICELIMITS_H

#include <chrono>
#include <cstddef>

namespace hub
{

/* The longest query the host hands the hub: its message buffer (HX_MSGBUF_SIZE of
 * host/hostsvc.h, which the hub does not include), and the most a request adds to it ("HXQ2"
 * and the length, docs/wire-format.md). */
constexpr std::size_t kHostQueryBytes = 1048576;
constexpr std::size_t kRequestFramingBytes = 16;

struct ServiceLimits {
    /* A request's body: any query the host can compose, in the request format, so that a
     * query is refused or served alike whether the hub is a file or served. */
    std::size_t maxBodyBytes = kHostQueryBytes + kRequestFramingBytes;
    /* The request line and header fields together. */
    std::size_t maxHeaderBytes = 8 * 1024;
    /* How long a kept connection may wait for its next request. */
    std::chrono::milliseconds idleTimeout{60 * 1000};
    /* How long one request may take to arrive whole, its header fields and its body: the
     * first request from the moment the connection is served (after its TLS handshake), each
     * later one from its first byte. A client that sends slowly is cut off there. */
    std::chrono::milliseconds readTimeout{10 * 1000};
    /* How long one write of the answer may wait for the peer to read. */
    std::chrono::milliseconds writeTimeout{30 * 1000};
    /* Connections served at once, every listener together (a thread each); one more is
     * refused. */
    std::size_t maxConnections = 128;
    /* Of maxConnections, the places kept for peers whose identity the transport verified: a
     * connection that established no user (a Unix peer whose user has no name, a client
     * certificate without a usable common name) is refused when no more than these are free.
     * hxhubd makes it an eighth of maxConnections unless it is set. */
    std::size_t reservedConnections = 16;
    /* Connections of one peer at once: one user on a Unix socket, one address over TCP (its
     * TLS handshakes included). */
    std::size_t maxPeerConnections = 96;
    /* TLS handshakes under way at once, apart from the connections served (they hold no
     * thread), and of one address. */
    std::size_t maxHandshakes = 32;
    std::size_t maxPeerHandshakes = 8;
    /* How long a TLS handshake may take, from the connection's acceptance. */
    std::chrono::milliseconds handshakeTimeout{5 * 1000};
    /* After a refusal that closes the connection, what the peer still sends (the rest of a
     * body too large, say) is read and dropped, up to these bounds, so that the refusal
     * reaches it instead of a reset. */
    std::size_t drainBytes = 4 * 1024 * 1024;
    std::chrono::milliseconds drainTimeout{2 * 1000};
    /* How long one query may run (zero: no bound); hub::queryLimits() by default. */
    std::chrono::milliseconds queryTimeout{0};
    /* How far a standby's replay may be behind before GET /healthz says "lagging", so that
     * a load balancer sends listings to servers that show what the primary holds. */
    std::chrono::milliseconds maxReplayLag{30 * 1000};
};

} // namespace hub

#endif
