#include "platform/hub/service/hubanswerchunks.h"

#include "platform/hub/server/hubserver.h"

#include <string>

namespace hub
{

namespace
{

/* Holds the answer's first bytes back until there are enough of them, then hands on
 * everything as it comes. */
class HeldBackChunks : public AnswerChunks
{
public:
    explicit HeldBackChunks(AnswerChunks &out) : out_(out) {}

    hx::Status write(std::string_view bytes) override
    {
        if (forwarding_)
            return out_.write(bytes);
        held_.append(bytes.data(), bytes.size());
        if (held_.size() < kAnswerChunkBytes)
            return hx::Status();
        return release();
    }

    /* Hands on what is held back; from then on every piece goes straight on. */
    hx::Status release()
    {
        forwarding_ = true;
        if (held_.empty())
            return hx::Status();
        hx::Status status = out_.write(held_);
        held_.clear();
        held_.shrink_to_fit();
        return status;
    }

    bool forwarding() const { return forwarding_; }

private:
    AnswerChunks &out_;
    std::string held_;
    bool forwarding_ = false;
};

} // namespace

hx::Status serveRequestInChunks(HubConnection &connection, std::string_view request,
                                std::chrono::milliseconds timeout, AnswerChunks &out)
{
    const auto start = std::chrono::steady_clock::now();
    HeldBackChunks chunks(out);
    hx::Status status = serveRequest(connection, request, chunks);
    if (chunks.forwarding())
        return status;
    if (!status.ok())
        return status; /* nothing was handed on: the transport refuses the request */
    /* The engine stops a query past the bound itself; this catches an answer made in time by
     * the engine's clock but not by the service's (the request's reading, the answer's
     * writing). */
    if (timeout.count() > 0 && std::chrono::steady_clock::now() - start > timeout)
        return hx::Status(kQueryTimeout, "the query ran past its bound of " +
                                             std::to_string(timeout.count()) +
                                             " ms (HX_QUERY_TIMEOUT)");
    return chunks.release();
}

} // namespace hub
