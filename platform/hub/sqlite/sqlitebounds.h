/*
 * The bounds on what reading a hub file may cost, whatever the file holds.
 *
 * Time: the work of one query is bounded by hub::queryLimits().timeout (HX_QUERY_TIMEOUT),
 * kept by SQLite's progress handler, which SQLite calls every few thousand instructions of
 * the query's program; past the bound the handler stops the query.
 *
 * Space: a read keeps its temporary storage in memory (temp_store=MEMORY), so it never
 * writes a file, and SQLite's memory is capped for the whole process by its hard heap limit.
 * The cap is what bounds a sort or a temporary table: with temporary storage in memory,
 * SQLite's sorter keeps every row in memory and never spills to a file, and cache_size only
 * says when a sorter would spill, so the page cache setting does not bound it; an allocation
 * past the hard heap limit fails instead, and the query with it (SQLITE_NOMEM).
 */
#ifndef PLATFORM_HUB_SQLITE_SQLITEBOUNDS_H
#define PLATFORM_HUB_SQLITE_SQLITEBOUNDS_H

#include "platform/base/hxstatus.h"
#include "platform/hub/core/hubrows.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>

namespace hub::sqlite
{

/* The cap on SQLite's memory in a process that reads hubs. A listing needs a small page
 * cache and the values of one row at a time (a value can be large); nothing it runs sorts
 * or builds a table in SQLite. */
constexpr std::int64_t kHeapLimitBytes = std::int64_t(512) << 20;

/* The space bounds of a read-only connection: temporary storage in memory, a small page
 * cache, and the process's hard heap limit at kHeapLimitBytes at most (a lower one set
 * elsewhere stays). A failure with SQLite's reason. */
hx::Status limitReadSpace(sqlite3 *db);

/* The time bound of the queries on one connection. Not copied or moved: SQLite holds its
 * address from attach() on, so it must outlive the connection's queries. */
class QueryBound
{
public:
    explicit QueryBound(std::chrono::milliseconds timeout) : timeout_(timeout) {}
    QueryBound(const QueryBound &) = delete;
    QueryBound &operator=(const QueryBound &) = delete;

    /* Installs the progress handler on `db`; none when the timeout is zero (no bound). */
    void attach(sqlite3 *db);

    /* A query begins now: its time runs from here. */
    void start();

    /* The time `sink` waits for its reader from now on does not count against the bound
     * (RowSink::waited): a query that hands its rows on as it steps does not pay for a sink
     * that waits for its own reader. Null: every moment counts again. */
    void leaveOutWaitsOf(const RowSink *sink);

    /* Whether the handler stopped the query that began last. */
    bool stopped() const { return stopped_; }

    /* The failure of a stopped query: kQueryTimeout naming the bound and its setting. */
    hx::Status failure() const;

private:
    static int onProgress(void *bound);

    std::chrono::milliseconds timeout_;
    std::chrono::steady_clock::time_point deadline_{};
    const RowSink *sink_ = nullptr;
    std::chrono::steady_clock::duration waitedBefore_{}; /* sink_'s waits before it was given */
    bool stopped_ = false;
};

/* The failure of the last call on the read-only connection `db`: `bound`'s when it stopped
 * the query, the memory cap's when SQLite ran out of memory, otherwise kHubFailure with
 * SQLite's reason. */
hx::Status readFailure(sqlite3 *db, const QueryBound &bound);

} // namespace hub::sqlite

#endif
