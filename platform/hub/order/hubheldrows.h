/*
 * Rows kept until their turn in the hub's order comes, found by an id that grows with each row
 * kept (a SQLite rowid): the engines that read a table in storage order while they hand its
 * rows on in key order hold those they read ahead of their turn here.
 */
#ifndef PLATFORM_HUB_ORDER_HUBHELDROWS_H
#define PLATFORM_HUB_ORDER_HUBHELDROWS_H

#include "platform/base/hxstatus.h"
#include "platform/hub/core/hubbuffers.h"
#include "platform/hub/core/hubpackedrow.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace hub
{

/* Packed rows (hubpackedrow.h) kept in blocks, laid out in id order, with an entry per row to
 * find it by binary search. A row handed on leaves a gap, and its entry stays, marked, until
 * every row before it is handed on too: then the blocks that hold only such rows are given
 * back. Where the gaps still outgrow what is held, the held rows are copied together again, so
 * that what is kept stays within a few times what is held, and each row is copied a few times
 * at most. */
class HeldRows
{
public:
    explicit HeldRows(std::size_t columns) : columns_(columns) {}

    bool empty() const { return live_ == 0; }

    /* Keeps a copy of the row `id`, whose id is past every row held. Throws std::bad_alloc,
     * or std::length_error for a value of 4 GiB or more. */
    void hold(std::int64_t id, const std::string_view *values);

    /* Takes as held the packed rows that start at `starts` in `bytes`, the i-th with the id
     * ids[i], the ids increasing and past every row held; `bytes` is kept, nothing copied.
     * Throws std::bad_alloc. */
    void adopt(BlockBuffer bytes, const std::vector<const char *> &starts,
               const std::vector<std::int64_t> &ids);

    /* Hands the row `id` on through `give` (called with its values) and forgets it; `handed`
     * false when it is not held. */
    template <typename Give>
    hx::Status handOn(std::int64_t id, Give &&give, std::vector<std::string_view> &values,
                      bool &handed)
    {
        handed = false;
        const auto found = std::lower_bound(
            entries_.begin() + static_cast<std::ptrdiff_t>(first_), entries_.end(), id,
            [](const Entry &entry, std::int64_t sought) { return entry.id < sought; });
        if (found == entries_.end() || found->id != id || found->at == nullptr)
            return hx::Status();
        unpackRow(found->at, values.data(), columns_);
        handed = true;
        hx::Status status = give(values.data());
        forget(*found);
        return status;
    }

private:
    struct Entry {
        std::int64_t id;
        const char *at; /* in one of blocks_; null once handed on */
        std::size_t size;
    };

    void forget(Entry &entry);
    void clear();
    void compact();

    /* Gaps below this are not worth a copy. */
    static constexpr std::size_t kMinGapBytes = std::size_t{1} << 20;

    std::size_t columns_;
    /* The rows' bytes, in id order from the first buffer to the last: more than one buffer
     * once rows are adopted and then held. */
    std::vector<BlockBuffer> blocks_;
    std::vector<Entry> entries_;
    std::size_t first_ = 0; /* entries before it are all handed on, the one at it is not */
    std::size_t live_ = 0;
    std::size_t keptBytes_ = 0; /* the bytes of the entries from first_ on, handed on or not */
    std::size_t gapBytes_ = 0;  /* those of them handed on */
};

} // namespace hub

#endif
