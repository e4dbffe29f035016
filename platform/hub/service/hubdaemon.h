/*
 * The hub service as a running server: its listeners, a thread per connection served (up to
 * the connection limit, threads kept for the next connections), each connection with its own
 * connection to the hub, so that requests run in parallel and each reads one state of the
 * hub. SIGTERM or SIGINT stops it: the listeners close, the requests in flight finish, kept
 * connections close between requests, and run() returns. SIGHUP does not.
 *
 * One thread accepts every connection and judges it at once against the limits
 * (hubservicelimits.h): a Unix peer, whose user the kernel names, is served or refused with
 * 503; a TLS connection first makes its handshake in that same thread, without a thread of
 * its own, within the handshakes' own number and deadline, and only a finished handshake
 * takes a place among the connections served. No peer can take every place: each user (Unix)
 * and each address (TCP) has its own bound below the service's, and a share of the places is
 * kept for peers whose transport named a user.
 */
#ifndef PLATFORM_HUB_SERVICE_HUBDAEMON_H
#define PLATFORM_HUB_SERVICE_HUBDAEMON_H

#include "platform/hub/service/hubhttpconnection.h"
#include "platform/hub/service/hublisteners.h"
#include "platform/hub/service/hubservicelimits.h"
#include "platform/hub/service/hubtls.h"

#include <functional>
#include <string>
#include <vector>

namespace hub
{

struct DaemonSettings {
    std::string hub;                 /* the hub location the storage seam opens */
    std::vector<Listener> listeners; /* listening already */
    TlsFiles tls;                    /* used when a listener is kTls */
    ServiceLimits limits;
    bool metrics = true; /* whether GET /metrics is served */
};

/* Serves until SIGTERM or SIGINT, calling `ready` once it accepts connections; SIGHUP is
 * logged and ignored. The caller blocks these signals before it starts any thread
 * (blockStopSignals), so that only the daemon receives them. Ok once stopped, the listeners
 * closed (their socket files removed); a failure when it could not start (the TLS files, with
 * the code makeServerContext gives; the signals). */
hx::Status runDaemon(DaemonSettings &settings, const ServiceLog &log,
                     const std::function<void()> &ready);

/* Blocks SIGTERM, SIGINT and SIGHUP in this thread and the threads it starts after, so that
 * one pending before runDaemon is read by it; ignores SIGPIPE. */
void blockStopSignals();

} // namespace hub

#endif
