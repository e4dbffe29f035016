/*
 * Packs rows into one buffer until the next would pass the bound, then replays them to the sink
 * and passes later rows straight through. begun_ marks the switch, which happens once.
 */
#include "platform/hub/postgres/pgrowhold.h"

#include "platform/hub/core/hubpackedrow.h"

namespace hub::postgres
{

RowHold::RowHold(RowSink &sink, std::size_t columns, std::size_t holdBytes)
    : sink_(sink), columns_(columns), holdBytes_(holdBytes), values_(columns)
{
}

hx::Status RowHold::row(const std::string_view *values)
{
    if (!begun_) {
        const std::size_t bytes = packedRowBytes(values, columns_);
        if (held_.size() + bytes <= holdBytes_) {
            held_.setEnd(packRow(held_.room(bytes), values, columns_));
            ++heldRows_;
            // The hint counts value bytes without the length prefixes: values of 3 and 5 bytes add
            // 8.
            valueBytes_ += bytes - columns_ * sizeof(PackedLength);
            return hx::Status();
        }
        // The row that did not fit follows the held ones, so the order is kept.
        if (hx::Status status = handOnHeld(RowsHint{}); !status.ok())
            return status;
    }
    return sink_.row(values);
}

hx::Status RowHold::finish()
{
    return begun_ ? hx::Status() : handOnHeld(RowsHint{heldRows_, valueBytes_});
}

hx::Status RowHold::handOnHeld(const RowsHint &hint)
{
    begun_ = true;
    if (hx::Status status = sink_.begin(hint); !status.ok())
        return status;
    const char *at = held_.data();
    for (std::size_t i = 0; i < heldRows_; ++i) {
        at = unpackRow(at, values_.data(), columns_);
        if (hx::Status status = sink_.row(values_.data()); !status.ok())
            return status;
    }
    held_ = ByteBuffer();
    heldRows_ = 0;
    return hx::Status();
}

} // namespace hub::postgres
