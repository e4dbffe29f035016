#include "platform/hub/postgres/pgrowhold.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace hub::postgres
{

namespace
{

using Length = std::uint32_t;

} // namespace

RowHold::RowHold(RowSink &sink, std::size_t columns, std::size_t holdBytes)
    : sink_(sink), columns_(columns), holdBytes_(holdBytes), values_(columns)
{
}

hx::Status RowHold::row(const std::string_view *values)
{
    if (!begun_) {
        std::size_t bytes = columns_ * sizeof(Length);
        for (std::size_t c = 0; c < columns_; ++c) {
            if (values[c].size() > std::numeric_limits<Length>::max())
                throw std::length_error("a value too long for one answer");
            bytes += values[c].size();
        }
        if (held_.size() + bytes <= holdBytes_) {
            char *at = held_.room(bytes);
            for (std::size_t c = 0; c < columns_; ++c) {
                const Length length = static_cast<Length>(values[c].size());
                std::memcpy(at, &length, sizeof length);
                at += sizeof length;
                if (length)
                    std::memcpy(at, values[c].data(), length);
                at += length;
            }
            held_.setEnd(at);
            ++heldRows_;
            valueBytes_ += bytes - columns_ * sizeof(Length);
            return hx::Status();
        }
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
        for (std::size_t c = 0; c < columns_; ++c) {
            Length length;
            std::memcpy(&length, at, sizeof length);
            at += sizeof length;
            values_[c] = std::string_view(at, length);
            at += length;
        }
        if (hx::Status status = sink_.row(values_.data()); !status.ok())
            return status;
    }
    held_ = ByteBuffer();
    heldRows_ = 0;
    return hx::Status();
}

} // namespace hub::postgres
