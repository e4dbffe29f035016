/*
 * The rows of an answer that comes in the hub's order, handed on to a RowSink: the first ones
 * are held until the answer ends or they pass a bound, so that a small answer begins with its
 * count of rows and of bytes (the sink makes room for it at once) and is handed on only once
 * it is whole; past the bound the answer begins with its rows unknown, and the held rows and
 * every later one go on as they come, so that a large answer is never held.
 */
#ifndef PLATFORM_HUB_POSTGRES_PGROWHOLD_H
#define PLATFORM_HUB_POSTGRES_PGROWHOLD_H

#include "platform/hub/core/hubbuffers.h"
#include "platform/hub/core/hubrows.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace hub::postgres
{

class RowHold
{
public:
    /* Rows of `columns` values for `sink`, held while they take at most `holdBytes`. */
    RowHold(RowSink &sink, std::size_t columns, std::size_t holdBytes);

    /* The next row of the answer. Held, or handed on (with the held rows before it) once the
     * rows held would pass the bound; the sink's failure is returned, and no row may follow
     * it. Throws std::bad_alloc when memory runs out. */
    hx::Status row(const std::string_view *values);

    /* The answer ended: begins it with its count unless it has begun, then hands on what is
     * held. */
    hx::Status finish();

    /* Whether the sink was given anything: from then on the answer cannot be read again. */
    bool begun() const { return begun_; }

private:
    hx::Status handOnHeld(const RowsHint &hint);

    RowSink &sink_;
    const std::size_t columns_;
    const std::size_t holdBytes_;
    ByteBuffer held_; /* each row: each value's length, then its bytes */
    std::size_t heldRows_ = 0;
    std::size_t valueBytes_ = 0;
    std::vector<std::string_view> values_;
    bool begun_ = false;
};

} // namespace hub::postgres

#endif
