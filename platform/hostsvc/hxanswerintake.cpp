#include "platform/hostsvc/hxanswerintake.h"

#include "platform/hub/core/hubstatus.h"

#include <cstring>
#include <new>

namespace hx
{

namespace
{

hx::Status noMemory()
{
    return hx::Status(hub::kNoMemory, "no memory for the hub's answer");
}

/* Feeds `bytes` to `cells`; cells that cannot be had end the request. */
hx::Status feed(hub::AnswerCells &cells, std::string_view bytes)
{
    try {
        cells.feed(bytes);
    } catch (const std::bad_alloc &) {
        return noMemory();
    }
    return cells.outOfMemory() ? noMemory() : hx::Status();
}

} // namespace

hx::Status AnswerIntake::write(std::string_view bytes)
{
    /* The response is a text: a NUL inside it would hide the rest from every copy of it. */
    if (!bytes.empty() && std::memchr(bytes.data(), '\0', bytes.size()))
        return hx::Status(hub::kHubFailure, "the hub's answer holds a NUL byte: it is no answer");
    try {
        bytes_.append(bytes);
        if (!cells_ && bytes_.size() > kPrereadBytes) {
            cells_ = std::make_unique<hub::AnswerCells>();
            return feed(*cells_, bytes_.view());
        }
    } catch (const std::bad_alloc &) {
        return noMemory();
    }
    return cells_ ? feed(*cells_, bytes) : hx::Status();
}

std::unique_ptr<hub::AnswerCells> AnswerIntake::finishCells()
{
    if (cells_)
        cells_->finish();
    // Moving the cells out leaves the member null, so large() answers false from here on. An
    // answer kept whole gives null.
    return std::move(cells_);
}

} // namespace hx
