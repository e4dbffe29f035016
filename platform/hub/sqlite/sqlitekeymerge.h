/*
 * A query's rows handed on in the hub's order as they are stepped, from two cursors of one
 * read transaction: the rowids of the table in the order of the key (a walk of an index that
 * holds it, sqliteorderindex.h) and the query's own statement over the table in rowid order.
 *
 * For each rowid in key order the row is the next one the query's statement gives, when that
 * is the row; a row the statement gives before its turn is held until its turn comes, and a
 * rowid the statement passes without giving it is a row the query's condition leaves out. What
 * is held is bounded by how far the storage order is from the key order: a few rows for a
 * table stored nearly in key order, every row for one stored in reverse.
 */
#ifndef PLATFORM_HUB_SQLITE_SQLITEKEYMERGE_H
#define PLATFORM_HUB_SQLITE_SQLITEKEYMERGE_H

#include "platform/base/hxstatus.h"
#include "platform/hub/core/hubrows.h"
#include "platform/hub/order/hubheldrows.h"
#include "platform/hub/sqlite/sqlitebounds.h"

#include <sqlite3.h>

#include <cstddef>

namespace hub::sqlite
{

/* Hands `sink` the rows of `rows` (the query's `columns` values, then the rowid, in rowid
 * order) in the order of `byKey` (the rowids of the whole table in the hub's order), begin()
 * first with the rows unknown; the time in the sink does not count against `bound`. `rows` may
 * have been stepped already, up to the rowid `stepped` (the lowest rowid less one when not),
 * with no row handed on: the rows it gave are in `held`. Both statements are stepped to their
 * end. kHubFailure when they disagree (a rowid of `rows` that `byKey` does not give), SQLite's
 * failure on `db` (readFailure with `bound`), or the sink's. Throws std::bad_alloc when memory
 * runs out. */
hx::Status mergeInKeyOrder(sqlite3 *db, QueryBound &bound, sqlite3_stmt *byKey, sqlite3_stmt *rows,
                           std::size_t columns, HeldRows &held, sqlite3_int64 stepped,
                           RowSink &sink);

} // namespace hub::sqlite

#endif
