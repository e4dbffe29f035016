/*
 * The hub's side of one request: from the request (hubrequest.h) to the answer (hubanswer.h).
 *
 * The request is checked before the hub is opened, so a malformed request is never reported
 * as an unreachable hub. Every failure is a request status saying what was wrong.
 */
#ifndef PLATFORM_HUB_SERVER_HUBSERVER_H
#define PLATFORM_HUB_SERVER_HUBSERVER_H

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/core/hubbuffers.h"
#include "platform/hub/core/hubstatus.h"
#include "platform/hub/storage/hubconnection.h"

#include <cstddef>
#include <string_view>

namespace hub
{

/* Reads the request, parses its query and runs it on the hub of `connection`, which opens it
 * when it is not open yet. Ok with the whole answer in `answer`; otherwise the status, with
 * `answer` empty. */
hx::Status serveRequest(HubConnection &connection, std::string_view request, ByteBuffer &answer);

/* The same for a server that forwards the answer as it is written: `chunks` receives every
 * byte of one complete answer, piece by piece (about `chunkBytes` each), its
 * first rows while the query still runs. A failure ends the answer with a trailer that
 * carries it (an answer without columns when it came before the query ran), and is also
 * returned. A failure of `chunks` itself stops the query and is returned as it is; then the
 * answer is left unfinished. Throws std::bad_alloc only when even the trailer cannot be
 * written. */
hx::Status serveRequest(HubConnection &connection, std::string_view request, AnswerChunks &chunks,
                        std::size_t chunkBytes = AnswerWriter::kChunkBytes);

} // namespace hub

#endif
