/*
 * The hub's order (hubrows.h) for storage that does not give it: rows taken as they were
 * stored and handed on ordered by their first value.
 */
#ifndef PLATFORM_HUB_ORDER_HUBROWORDER_H
#define PLATFORM_HUB_ORDER_HUBROWORDER_H

#include "platform/hub/core/hubbuffers.h"
#include "platform/hub/core/hubrows.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace hub
{

class KeyOrderedRows
{
public:
    explicit KeyOrderedRows(std::size_t columns) : columns_(columns) {}

    /* Keeps a copy of one row of `columns` values, the next in storage order. Throws
     * std::bad_alloc when memory runs out, std::length_error past 2^32 - 2 rows or a value of
     * 4 GiB. */
    void add(const std::string_view *values);

    /* The memory the rows kept so far take, about. */
    std::size_t bytes() const
    {
        return rows_.size() + keys_.size() +
               (starts_.size() + keyStarts_.size()) * sizeof(std::size_t);
    }

    /* Hands every row to `sink` in the hub's order, begin() first with the number of rows and
     * of their values' bytes; the first failure of the sink stops it. The rows are spent. */
    hx::Status deliver(RowSink &sink);

    /* Gives up the rows kept, in the order they came: their packed bytes (hubpackedrow.h),
     * and in `starts` where each row starts in them. The rows are spent. */
    BlockBuffer takeRows(std::vector<const char *> &starts);

private:
    std::size_t columns_;
    BlockBuffer rows_;                 /* each row: each value's length, then its bytes */
    std::vector<const char *> starts_; /* where each row starts in rows_ */
    /* Each row's first value again, one after another: the sort reads these few bytes
     * again and again, and finds them close together. */
    ByteBuffer keys_;
    std::vector<std::size_t> keyStarts_; /* where each row's key starts in keys_ */
    std::size_t valueBytes_ = 0;
    bool ordered_ = true; /* the rows came already in the hub's order */
};

} // namespace hub

#endif
