/*
 * The hub's serving of one request with its answer handed on in pieces, as the service sends
 * it: the seam between the hub's serving code and a transport.
 */
#ifndef PLATFORM_HUB_SERVICE_HUBANSWERCHUNKS_H
#define PLATFORM_HUB_SERVICE_HUBANSWERCHUNKS_H

#include "platform/hub/core/hubstatus.h"
#include "platform/hub/storage/hubconnection.h"

#include <chrono>
#include <cstddef>
#include <string_view>

namespace hub
{

/* Receives an answer's bytes in order, a piece at a time; the pieces joined are the answer
 * (hubanswer.h). A failure (the peer went away, a write ran out of time) stops the request,
 * which then fails with it. */
class AnswerChunks
{
public:
    virtual ~AnswerChunks() = default;
    virtual hx::Status write(std::string_view bytes) = 0;
};

/* The most bytes handed on in one piece. */
constexpr std::size_t kAnswerChunkBytes = std::size_t{1} << 16;

/* Serves `request` (hubserver.h: serveRequest) on `connection`, handing its answer to `out`.
 * Ok when the whole answer was handed on. A request that runs past `timeout` (zero: no
 * bound) fails with kQueryTimeout. Which bytes reached `out` before a failure is not said:
 * a reader tells a whole answer by the request's status, never by the bytes alone.
 *
 * Until the hub's serving code writes as the storage produces rows, the answer is made
 * whole first and then handed on, so every failure comes before the first piece. */
hx::Status serveRequestInChunks(HubConnection &connection, std::string_view request,
                                std::chrono::milliseconds timeout, AnswerChunks &out);

} // namespace hub

#endif
