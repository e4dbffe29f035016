/*
 * A connection's byte stream as the service reads and writes it, plain or under TLS, with
 * every wait bounded by a deadline. A transport owns its socket and closes it when it is
 * destroyed. One thread uses it at a time.
 */
#ifndef PLATFORM_HUB_SERVICE_HUBTRANSPORT_H
#define PLATFORM_HUB_SERVICE_HUBTRANSPORT_H

#include <chrono>
#include <cstddef>
#include <string>

namespace hub
{

using ServiceClock = std::chrono::steady_clock;

/* How a read or a write ended. */
enum class Io {
    kDone,     /* bytes moved */
    kClosed,   /* the peer closed its side */
    kTimedOut, /* the deadline passed first */
    kStopped,  /* the service is stopping (waitForRequest only) */
    kFailed,   /* the connection failed; failure() says how */
};

class Transport
{
public:
    virtual ~Transport() = default;

    /* Waits until the next request's first bytes can be read, the deadline passes, or
     * `stopFd` (-1: none) becomes readable: kDone, kTimedOut, kStopped, kClosed. */
    virtual Io waitForRequest(ServiceClock::time_point deadline, int stopFd) = 0;

    /* Reads at least one byte, at most `size`, into `data`: kDone with `got` > 0. */
    virtual Io readSome(char *data, std::size_t size, std::size_t &got,
                        ServiceClock::time_point deadline) = 0;

    /* Writes all `size` bytes of `data`. */
    virtual Io writeAll(const char *data, std::size_t size, ServiceClock::time_point deadline) = 0;

    /* Ends the service's side after its last answer (a TLS close_notify, then the end of
     * the stream), then reads and drops what the peer still sends until it closes, `bytes`
     * have come or `deadline` passes: a connection closed with bytes unread is reset, and
     * the reset can overtake the answer before the peer has read it. */
    virtual void endAndDrain(ServiceClock::time_point deadline, std::size_t bytes)
    {
        (void)deadline;
        (void)bytes;
    }

    /* Why the last kFailed happened, in words for the log. */
    virtual const std::string &failure() const = 0;
};

} // namespace hub

#endif
