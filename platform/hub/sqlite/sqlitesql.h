/*
 * A parsed query turned into one SQLite statement with bound parameters.
 *
 * Only names from the hub's schema are written into the SQL text; every value from the query
 * travels as a parameter. Equality compares with the BINARY collation and LIKE becomes GLOB
 * over a pattern in which only `*` stays special, so both are case-sensitive. Rows come back
 * in insertion order (rowid), which a table scan gives without sorting; the query then puts
 * them in the hub's order (a sort of the keys alone is far cheaper than SQLite's sorter over
 * whole rows), or, for a large answer, merges them with the rowids of an index that holds
 * that order (keyOrderSql, sqlitekeymerge.h). An OR of equalities on one column becomes an IN list;
 * other AND and OR chains are written as balanced groups so that long chains stay shallow for
 * SQLite's expression depth limit.
 */
#ifndef PLATFORM_HUB_SQLITE_SQLITESQL_H
#define PLATFORM_HUB_SQLITE_SQLITESQL_H

#include "platform/hub/core/hubstatus.h"
#include "platform/hub/query/hubquery.h"

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace hub::sqlite
{

struct SqlStatement {
    std::string sql;
    std::vector<std::string> parameters; /* ?1, ?2, ... in order */
};

/* Which columns of a table (by their index in TableInfo::columns) lead an index of the file,
 * which so holds every value of theirs. */
using IndexedColumns = std::vector<bool>;

/* `withRowid`: each row's rowid follows the query's columns, as one more column. `indexed`
 * (of the query's table, or null): a pattern on an indexed column is matched over that index
 * alone, which holds the column's values in a fraction of the table's pages, and the rows that
 * match are then looked up by rowid: `rowid IN (SELECT rowid FROM t WHERE c GLOB ?)`. */
SqlStatement toSql(const Query &query, bool withRowid = false,
                   const IndexedColumns *indexed = nullptr);

/* The columns of `table` that lead an index of `db` (not partial, not an expression). */
hx::Status indexedColumns(sqlite3 *db, const TableInfo &table, IndexedColumns &columns);

/* The rowids of `table` in the order of `column` (bytewise, equal values by rowid), read from
 * `index` alone, which must hold that order (sqliteorderindex.h). */
std::string keyOrderSql(const TableInfo &table, int column, const std::string &index);

/* Appends `name` to `sql` as a quoted identifier, its quotes doubled. */
void appendName(std::string &sql, std::string_view name);

/* The GLOB pattern that matches what the hub pattern `pattern` matches. */
std::string globPattern(const std::string &pattern);

/* Creates the hub's indexes (hubIndexes) that `db` lacks, each only where its table and
 * column exist, and the one that holds INODESTS in the hub's order (sqliteorderindex.h) where
 * INODESTS has all its columns. kHubFailure with SQLite's reason when one cannot be made. */
hx::Status createIndexes(sqlite3 *db);

} // namespace hub::sqlite

#endif
