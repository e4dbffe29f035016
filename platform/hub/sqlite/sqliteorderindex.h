/*
 * Indexes that hold a table's rows in the hub's order (hubrows.h), so that a large answer can
 * be read in that order as it is stepped instead of gathered and sorted.
 *
 * An index holds the order of a column when its key is that column alone, ascending, with
 * the BINARY collation, over every row (not partial): SQLite then keeps equal values in rowid
 * order, the order rows were stored in. It compares the values as the hub does only when every
 * value is text in a UTF-8 database (an index puts numbers before texts and blobs after them,
 * and compares a UTF-16 database's texts as UTF-16).
 */
#ifndef PLATFORM_HUB_SQLITE_SQLITEORDERINDEX_H
#define PLATFORM_HUB_SQLITE_SQLITEORDERINDEX_H

#include "platform/base/hxstatus.h"
#include "platform/hub/core/hubschema.h"

#include <sqlite3.h>

#include <string>

namespace hub::sqlite
{

/* The name of an index of `table` that holds the order of `column`, in `index`; empty when
 * there is none. kHubFailure with SQLite's reason when the schema cannot be read. */
hx::Status findOrderIndex(sqlite3 *db, const TableInfo &table, int column, std::string &index);

/* Whether `index` (found by findOrderIndex) orders the values of `column` as the hub does:
 * the database is UTF-8 and the first and the last entries of the index are texts, so every
 * entry between them is one too. */
hx::Status ordersAsTheHub(sqlite3 *db, const TableInfo &table, int column, const std::string &index,
                          bool &orders);

/* Makes "<table>_<key>", an index that holds the order of `table`'s key (its first column),
 * unless one holds it already. Not unique: a hub may hold a key twice until the writer makes
 * the key unique (sqlitewriter.cpp), which drops this one then (dropOrderIndex). */
hx::Status createOrderIndex(sqlite3 *db, const TableInfo &table);

/* Drops the index createOrderIndex makes, once another one holds the order. */
hx::Status dropOrderIndex(sqlite3 *db, const TableInfo &table);

} // namespace hub::sqlite

#endif
