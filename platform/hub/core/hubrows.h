/*
 * The rows of a query as a storage engine hands them on: one at a time, in the hub's order.
 *
 * The hub's order: by the first selected value, compared bytewise (a value that is a prefix
 * of another comes first), rows with equal first values in the order they were stored. A row
 * is one value per selected column; a value is text and may be empty.
 */
#ifndef PLATFORM_HUB_CORE_HUBROWS_H
#define PLATFORM_HUB_CORE_HUBROWS_H

#include "platform/base/hxstatus.h"

#include <chrono>
#include <cstddef>
#include <string_view>

namespace hub
{

/* What is known of the rows before the first one comes, so that room can be made at once. */
struct RowsHint {
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    std::size_t rows = kUnknown; /* how many rows follow */
    std::size_t valueBytes = 0;  /* the bytes of all their values together; 0 when not known */
};

/* Receives the rows of one query: begin() once, then row() for each row in the hub's order.
 * A failure from either stops the query, which then fails with it. */
class RowSink
{
public:
    virtual ~RowSink() = default;
    virtual hx::Status begin(const RowsHint &hint) = 0;
    /* `values` holds one value per selected column, valid during the call only. */
    virtual hx::Status row(const std::string_view *values) = 0;
    /* How long the sink has waited so far for the reader of what it handed on, which a
     * query's time bound leaves out; zero for a sink that never waits. */
    virtual std::chrono::steady_clock::duration waited() const { return {}; }
};

} // namespace hub

#endif
