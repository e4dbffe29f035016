/*
 * The hub's serving of one request with its answer handed on in pieces, as the service sends
 * it: the seam between the hub's serving code (hubserver.h) and a transport.
 */
#ifndef PLATFORM_HUB_SERVICE_HUBANSWERCHUNKS_H
#define PLATFORM_HUB_SERVICE_HUBANSWERCHUNKS_H

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/core/hubstatus.h"
#include "platform/hub/storage/hubconnection.h"

#include <chrono>
#include <cstddef>
#include <string_view>

namespace hub
{

/* The most bytes held back before the first piece is handed on. */
constexpr std::size_t kAnswerChunkBytes = AnswerWriter::kChunkBytes;

/* Serves `request` on `connection` (hubserver.h: serveRequest), handing its answer to `out`
 * as the storage produces its rows. Ok when the whole answer was handed on.
 *
 * The first kAnswerChunkBytes are held back: a request that fails before then (a malformed
 * request, a refused query, a hub that cannot be read, the query's bound) hands nothing on,
 * so the transport can refuse it with a status of its own. After the first piece a failure
 * ends the answer with a trailer that carries it (docs/wire-format.md) and is returned; the
 * transport then says so too. A held-back answer that is finished after `timeout` (zero: no
 * bound) fails with kQueryTimeout. */
hx::Status serveRequestInChunks(HubConnection &connection, std::string_view request,
                                std::chrono::milliseconds timeout, AnswerChunks &out);

} // namespace hub

#endif
