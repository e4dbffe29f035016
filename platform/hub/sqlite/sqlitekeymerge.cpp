/*
 * Hands a query's rows on in the order of an index without sorting them, by merging two
 * statements: one steps through rowids in key order, the other through the rows in rowid order. A
 * row that comes before its turn waits in `held`, so the table is passed only once. Any mismatch
 * found between the two ends the merge with a failure, though rows may already have been handed
 * on.
 */
#include "platform/hub/sqlite/sqlitekeymerge.h"

#include "platform/hub/core/hubstatus.h"
#include "platform/hub/sqlite/sqlitefile.h"

#include <string_view>
#include <vector>

namespace hub::sqlite
{

namespace
{

hx::Status disagree()
{
    return hx::Status(kHubFailure, "the index of the table's key and the table disagree (run "
                                   "REINDEX on the hub)");
}

} // namespace

hx::Status mergeInKeyOrder(sqlite3 *db, QueryBound &bound, sqlite3_stmt *byKey, sqlite3_stmt *rows,
                           std::size_t columns, HeldRows &held, sqlite3_int64 stepped,
                           RowSink &sink)
{
    if (hx::Status status = sink.begin(RowsHint{}); !status.ok())
        return status;
    const int rowidColumn = static_cast<int>(columns);
    // Detaches the sink on each way out, also when readRow throws.
    struct WaitsLeftOut {
        QueryBound &bound;
        ~WaitsLeftOut() { bound.leaveOutWaitsOf(nullptr); }
    } waitsLeftOut{bound};
    bound.leaveOutWaitsOf(&sink);
    const auto handOn = [&sink](const std::string_view *row) { return sink.row(row); };
    std::vector<std::string_view> values(columns);
    /* `stepped` is the last rowid `rows` gave: rows up to it were handed on, held or left
     * out. */
    bool rowsDone = false;
    int rc;
    while ((rc = sqlite3_step(byKey)) == SQLITE_ROW) {
        const sqlite3_int64 next = sqlite3_column_int64(byKey, 0);
        if (!held.empty()) {
            bool handed = false;
            if (hx::Status status = held.handOn(next, handOn, values, handed); !status.ok())
                return status;
            if (handed)
                continue;
        }
        if (rowsDone || next <= stepped)
            continue; /* passed without being given: the condition leaves it out */
        // With rowids 5, 2, 9 by key, rows 2 and 5 are stepped for 5: 2 is held, 5 handed on. If
        // the condition leaves 5 out, 2 and 9 are both held, and passing 5 ends the search.
        int step;
        while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
            stepped = sqlite3_column_int64(rows, rowidColumn);
            readRow(rows, columns, values.data());
            if (stepped == next) {
                if (hx::Status status = handOn(values.data()); !status.ok())
                    return status;
                break;
            }
            held.hold(stepped, values.data()); /* its turn comes later */
            if (stepped > next)
                break;
        }
        // Stepping again after SQLITE_DONE would start the statement over.
        if (step == SQLITE_DONE)
            rowsDone = true;
        else if (step != SQLITE_ROW)
            return readFailure(db, bound);
    }
    if (rc != SQLITE_DONE)
        return readFailure(db, bound);
    // A row still held has a rowid that the index never gave.
    if (!held.empty())
        return disagree();
    // The last match may have left `rows` short of its end; a further row would be one the index
    // lacks.
    if (!rowsDone) {
        rc = sqlite3_step(rows);
        if (rc == SQLITE_ROW)
            return disagree();
        if (rc != SQLITE_DONE)
            return readFailure(db, bound);
    }
    return hx::Status();
}

} // namespace hub::sqlite
