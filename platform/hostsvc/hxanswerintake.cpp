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

hx::Status CellsIntake::write(std::string_view bytes)
{
    try {
        cells_.feed(bytes);
    } catch (const std::bad_alloc &) {
        return noMemory();
    }
    /* Cells that cannot be had end the request: the hub's answer could not be taken. */
    return cells_.outOfMemory() ? noMemory() : hx::Status();
}

hx::Status AnswerIntake::write(std::string_view bytes)
{
    if (!cells_) {
        try {
            if (bytes_.size() + bytes.size() <= kWholeAnswerBytes) {
                /* An answer that comes in more than one piece is a large one: room for all
                 * that is kept whole spares it the copies of growing there. */
                if (bytes_.size() != 0)
                    bytes_.reserve(kWholeAnswerBytes);
                bytes_.append(bytes);
                return hx::Status();
            }
            cells_ = std::make_unique<hub::AnswerCells>();
        } catch (const std::bad_alloc &) {
            return noMemory();
        }
        if (hx::Status status = CellsIntake(*cells_).write(bytes_.view()); !status.ok())
            return status;
    }
    return CellsIntake(*cells_).write(bytes);
}

std::unique_ptr<hub::AnswerCells> AnswerIntake::finishCells()
{
    if (cells_)
        cells_->finish();
    return std::move(cells_);
}

} // namespace hx
