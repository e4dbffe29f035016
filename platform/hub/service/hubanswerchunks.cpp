#include "platform/hub/service/hubanswerchunks.h"

#include "platform/hub/server/hubserver.h"

#include <algorithm>
#include <string>

namespace hub
{

hx::Status serveRequestInChunks(HubConnection &connection, std::string_view request,
                                std::chrono::milliseconds timeout, AnswerChunks &out)
{
    const auto start = std::chrono::steady_clock::now();
    ByteBuffer answer;
    if (hx::Status status = serveRequest(connection, request, answer); !status.ok())
        return status;
    /* The engine stops a query past the bound itself; this catches an answer that was made
     * in time by the engine's clock but not by the service's (the parse, the answer's text). */
    if (timeout.count() > 0 && std::chrono::steady_clock::now() - start > timeout)
        return hx::Status(kQueryTimeout, "the query ran past its bound of " +
                                             std::to_string(timeout.count()) +
                                             " ms (HX_QUERY_TIMEOUT)");
    const std::string_view bytes = answer.view();
    for (std::size_t at = 0; at < bytes.size(); at += kAnswerChunkBytes) {
        const std::size_t size = std::min(kAnswerChunkBytes, bytes.size() - at);
        if (hx::Status status = out.write(bytes.substr(at, size)); !status.ok())
            return status;
    }
    return hx::Status();
}

} // namespace hub
