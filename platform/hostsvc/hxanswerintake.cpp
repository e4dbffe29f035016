#include "platform/hostsvc/hxanswerintake.h"

#include "platform/hub/core/hubstatus.h"

#include <new>

namespace hx
{

namespace
{

hx::Status noMemory()
{
    return hx::Status(hub::kNoMemory, "no memory for the hub's answer");
}

} // namespace

hx::Status AnswerIntake::write(std::string_view bytes)
{
    try {
        if (!cells_) {
            if (bytes_.size() + bytes.size() <= kWholeAnswerBytes) {
                bytes_.append(bytes);
                return hx::Status();
            }
            cells_ = std::make_unique<hub::AnswerCells>();
            cells_->feed(bytes_.view());
        }
        cells_->feed(bytes);
    } catch (const std::bad_alloc &) {
        return noMemory();
    }
    /* Cells that cannot be had end the request: the hub's answer could not be taken. */
    return cells_ && cells_->outOfMemory() ? noMemory() : hx::Status();
}

std::unique_ptr<hub::AnswerCells> AnswerIntake::finishCells()
{
    if (cells_)
        cells_->finish();
    return std::move(cells_);
}

} // namespace hx
