#include "platform/hub/sqlite/sqlitebounds.h"

#include "platform/hub/core/hubstatus.h"

#include <cstdio>
#include <string>

namespace hub::sqlite
{

namespace
{

/* How many instructions of a query's program run between two looks at the clock: a look
 * costs tens of nanoseconds, a thousand instructions some microseconds. */
constexpr int kInstructionsPerLook = 1000;

} // namespace

hx::Status limitReadSpace(sqlite3 *db)
{
    /* A query reads the table once, in order: a small page cache serves it as well as a
     * large one and keeps the pages it touches few. */
    if (sqlite3_exec(db, "PRAGMA cache_size = -256; PRAGMA temp_store = MEMORY", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        return hx::Status(kUnreachable, sqlite3_errmsg(db));
    const sqlite3_int64 current = sqlite3_hard_heap_limit64(-1);
    if (current == 0 || current > kHeapLimitBytes)
        sqlite3_hard_heap_limit64(kHeapLimitBytes);
    return hx::Status();
}

void QueryBound::attach(sqlite3 *db)
{
    if (timeout_.count() > 0)
        sqlite3_progress_handler(db, kInstructionsPerLook, onProgress, this);
}

void QueryBound::start()
{
    stopped_ = false;
    sink_ = nullptr;
    deadline_ = std::chrono::steady_clock::now() + timeout_;
}

void QueryBound::leaveOutWaitsOf(const RowSink *sink)
{
    if (sink_)
        deadline_ += sink_->waited() - waitedBefore_;
    sink_ = sink;
    if (sink_)
        waitedBefore_ = sink_->waited();
}

int QueryBound::onProgress(void *bound)
{
    QueryBound &self = *static_cast<QueryBound *>(bound);
    std::chrono::steady_clock::time_point deadline = self.deadline_;
    if (self.sink_)
        deadline += self.sink_->waited() - self.waitedBefore_;
    if (std::chrono::steady_clock::now() >= deadline)
        self.stopped_ = true;
    return self.stopped_ ? 1 : 0;
}

hx::Status QueryBound::failure() const
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(timeout_.count()) / 1000);
    return hx::Status(kQueryTimeout, std::string("the query ran longer than HX_QUERY_TIMEOUT "
                                                 "allows (") +
                                         seconds + " s) and was stopped");
}

hx::Status readFailure(sqlite3 *db, const QueryBound &bound)
{
    if (bound.stopped())
        return bound.failure();
    if (sqlite3_errcode(db) == SQLITE_NOMEM)
        return hx::Status(kNoMemory, "the query ran out of memory (SQLite may take at most " +
                                         std::to_string(sqlite3_hard_heap_limit64(-1) >> 20) +
                                         " MiB in a program that reads hubs)");
    return hx::Status(kHubFailure, sqlite3_errmsg(db));
}

} // namespace hub::sqlite
