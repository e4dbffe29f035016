#include "platform/hub/order/hubroworder.h"

#include "platform/hub/core/hubpackedrow.h"
#include "platform/hub/order/hubkeyorder.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

namespace hub
{

namespace
{

constexpr std::size_t kReadAhead = 8;

/* Asks for the first cache lines of a row, where its lengths and most rows' values are. */
void prefetchRow(const char *row)
{
    for (int line = 0; line < 4; ++line)
        __builtin_prefetch(row + 64 * line);
}

} // namespace

void KeyOrderedRows::add(const std::string_view *values)
{
    if (starts_.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
        throw std::length_error("too many rows for one answer");
    const std::size_t bytes = packedRowBytes(values, columns_);
    char *at = packRow(rows_.room(bytes), values, columns_);
    valueBytes_ += bytes - columns_ * sizeof(PackedLength);
    starts_.push_back(rows_.keep(at));

    const std::size_t keyStart = keys_.size();
    keys_.append(values[0]);
    if (ordered_ && !keyStarts_.empty())
        ordered_ =
            keys_.view().substr(keyStarts_.back(), keyStart - keyStarts_.back()) <= values[0];
    keyStarts_.push_back(keyStart);
}

hx::Status KeyOrderedRows::deliver(RowSink &sink)
{
    std::vector<std::uint32_t> order;
    if (!ordered_) {
        /* Rows came in storage order, so their arrival order breaks ties as the hub's does. */
        keyStarts_.push_back(keys_.size());
        order = orderByKey(KeyList{keys_.view(), keyStarts_});
    }
    std::vector<std::size_t>().swap(keyStarts_);
    keys_ = ByteBuffer();

    const std::size_t rows = starts_.size();
    if (hx::Status status = sink.begin(RowsHint{rows, valueBytes_}); !status.ok())
        return status;
    std::vector<std::string_view> values(columns_);
    for (std::size_t i = 0; i < rows; ++i) {
        /* Rows out of storage order are read from all over their blocks: asking for the
         * rows a few places ahead early hides the wait for memory. */
        if (!ordered_ && i + kReadAhead < rows)
            prefetchRow(starts_[order[i + kReadAhead]]);
        unpackRow(starts_[ordered_ ? i : order[i]], values.data(), columns_);
        if (hx::Status status = sink.row(values.data()); !status.ok())
            return status;
    }
    return hx::Status();
}

BlockBuffer KeyOrderedRows::takeRows(std::vector<const char *> &starts)
{
    std::vector<std::size_t>().swap(keyStarts_);
    keys_ = ByteBuffer();
    starts.swap(starts_);
    std::vector<const char *>().swap(starts_);
    valueBytes_ = 0;
    ordered_ = true;
    return std::move(rows_);
}

} // namespace hub
