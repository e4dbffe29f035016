/*
 * One request served with its answer handed on beside it: while this thread runs the hub's
 * serving of the request (the engine stepping the rows and the answer writer), a second
 * thread hands the answer's chunks to the caller's sink, so that reading the hub and taking
 * in its answer run at the same time. An answer of one chunk, which is every small answer,
 * starts no thread: its one chunk is handed on here, as is the first chunk of every answer;
 * the second thread starts with the second chunk.
 */
#ifndef PLATFORM_HUB_CLIENT_HUBPIPELINE_H
#define PLATFORM_HUB_CLIENT_HUBPIPELINE_H

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/core/hubstatus.h"
#include "platform/hub/storage/hubconnection.h"

#include <cstddef>
#include <string_view>

namespace hub
{

/* The size of the chunks the writer hands on: larger than a server's (AnswerWriter::kChunkBytes),
 * since nothing waits for the first bytes here, and every chunk costs the two threads a
 * hand-over. */
constexpr std::size_t kPipelineChunkBytes = std::size_t{1} << 18;

/* The chunks that the writer may run ahead of the sink: with the writer's own buffer, all that
 * a streamed answer holds on its way, whatever its size. The writer's buffer and theirs are
 * exchanged, not copied, and kept from chunk to chunk, so only their first use allocates. */
constexpr std::size_t kChunksAhead = 4;

/* serveRequest(connection, request, chunks) of hubserver.h: the same bytes reach `chunks` in
 * the same order, one call at a time, from this thread or from the second one, and every call
 * has returned when this returns. The status is serveRequest's. A failure of `chunks` stops
 * the query (the writer's next chunk fails) and is returned as it is; `chunks` then sees
 * nothing more. `connection` is used on this thread only. When the second thread cannot be
 * started, the chunks are all handed on here. Throws what serveRequest throws. */
hx::Status serveRequestPipelined(HubConnection &connection, std::string_view request,
                                 AnswerChunks &chunks);

} // namespace hub

#endif
