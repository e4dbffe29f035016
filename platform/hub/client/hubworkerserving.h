/*
 * One request served on a worker thread beside the reader of its answer: the worker runs the
 * hub's serving of the request (the engine stepping the rows and the answer writer), while
 * the calling thread hands each chunk of the answer to the caller's sink, so that reading
 * the hub and taking in its answer run at the same time.
 */
#ifndef PLATFORM_HUB_CLIENT_HUBWORKERSERVING_H
#define PLATFORM_HUB_CLIENT_HUBWORKERSERVING_H

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/core/hubstatus.h"
#include "platform/hub/storage/hubconnection.h"

#include <cstddef>
#include <string_view>

namespace hub
{

/* The chunks (about AnswerWriter::kChunkBytes each) that the worker may write ahead of the
 * reader: with the writer's own buffer, all that a streamed answer holds, whatever its size.
 * Their buffers are kept from chunk to chunk, so only their first use allocates. */
constexpr std::size_t kChunksAhead = 4;

/* serveRequest(connection, request, chunks) of hubserver.h, run on a worker thread: the same
 * bytes reach `chunks` in the same order, on this thread only, and the status is the same. A
 * failure of `chunks` stops the worker (its next write fails, so the query stops) and is
 * returned as it is; `chunks` then sees nothing more. The worker alone uses `connection`
 * until it has ended, which it has when this returns. When no thread can be started, the
 * request is served on this thread. Throws what serveRequest throws, and std::bad_alloc. */
hx::Status serveRequestOnWorker(HubConnection &connection, std::string_view request,
                                AnswerChunks &chunks);

} // namespace hub

#endif
