/*
 * Finds, checks, creates and drops the index from which a table's rowids can be read in the hub's
 * order. For a large answer the reader calls findOrderIndex, then ordersAsTheHub on the index it
 * names, and streams through that index when both agree; otherwise it goes on gathering rows. For
 * writing, createOrderIndex adds an index when findOrderIndex names none, and dropOrderIndex
 * removes it by the same derived name. Nothing is remembered between calls: the file is asked each
 * time.
 */
#include "platform/hub/sqlite/sqliteorderindex.h"

#include "platform/hub/core/hubstatus.h"
#include "platform/hub/sqlite/sqlitefile.h"
#include "platform/hub/sqlite/sqlitesql.h"

#include <string_view>

namespace hub::sqlite
{

namespace
{

std::string quoted(std::string_view name)
{
    std::string out;
    appendName(out, name);
    return out;
}

// Creating and dropping both take the name from here, so a changed scheme would leave indexes
// already in hub files undropped. Table T with first column K gives T_K.
std::string orderIndexName(const TableInfo &table)
{
    return std::string(table.fileName) + "_" + table.columns[0];
}

/* The text in the first column of the one row `sql` answers (nullptr bound as nothing), or
 * `found` false when it answers none. */
hx::Status firstText(sqlite3 *db, const std::string &sql, const char *table, const char *column,
                     std::string &text, bool &found)
{
    found = false;
    Statement statement;
    if (hx::Status status = prepare(db, sql, kHubFailure, statement); !status.ok())
        return status;
    // A statement without parameters passes nullptr, since binding a number it lacks fails with
    // SQLITE_RANGE.
    if ((table && !bindText(statement.get(), 1, table)) ||
        (column && !bindText(statement.get(), 2, column)))
        return hx::Status(kHubFailure, sqlite3_errmsg(db));
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW) {
        const unsigned char *value = sqlite3_column_text(statement.get(), 0);
        // Copied now, because SQLite's pointer dies with the statement; a NULL value becomes empty
        // text.
        text = value ? reinterpret_cast<const char *>(value) : "";
        found = true;
    } else if (rc != SQLITE_DONE) {
        return hx::Status(kHubFailure, sqlite3_errmsg(db));
    }
    return hx::Status();
}

/* The type of the first entry of `index` by `column`, ascending or descending. */
hx::Status endType(sqlite3 *db, const TableInfo &table, int column, const std::string &index,
                   const char *direction, std::string &type, bool &found)
{
    // INDEXED BY makes the statement fail rather than fall back on another index or a scan.
    const std::string name = quoted(table.columns[column]);
    return firstText(db,
                     "SELECT typeof(" + name + ") FROM " + quoted(table.fileName) + " INDEXED BY " +
                         quoted(index) + " ORDER BY " + name + " COLLATE BINARY " + direction +
                         " LIMIT 1",
                     nullptr, nullptr, type, found);
}

} // namespace

// Counting the entries with key = 1 leaves out the rowid that ends each index, so an index on (K)
// counts 1 and one on (K, L) counts 2 and is refused. A cid below 0 marks the rowid or an
// expression.
hx::Status findOrderIndex(sqlite3 *db, const TableInfo &table, int column, std::string &index)
{
    index.clear();
    bool found = false;
    /* A unique index first: it is the one the writer keeps. */
    return firstText(db,
                     "SELECT il.name FROM pragma_index_list(?1) AS il WHERE il.partial = 0 "
                     "AND (SELECT count(*) FROM pragma_index_xinfo(il.name) WHERE key = 1) = 1 "
                     "AND EXISTS (SELECT 1 FROM pragma_index_xinfo(il.name) AS x WHERE "
                     "x.key = 1 AND x.cid >= 0 AND x.name = ?2 COLLATE NOCASE AND x.desc = 0 "
                     "AND x.coll = 'BINARY' COLLATE NOCASE) "
                     "ORDER BY il.\"unique\" DESC, il.name LIMIT 1",
                     table.fileName, table.columns[column], index, found);
}

hx::Status ordersAsTheHub(sqlite3 *db, const TableInfo &table, int column, const std::string &index,
                          bool &orders)
{
    orders = false;
    std::string encoding;
    bool found = false;
    if (hx::Status status = firstText(db, "PRAGMA encoding", nullptr, nullptr, encoding, found);
        !status.ok())
        return status;
    if (encoding != "UTF-8")
        return hx::Status();
    for (const char *direction : {"ASC", "DESC"}) {
        std::string type;
        if (hx::Status status = endType(db, table, column, index, direction, type, found);
            !status.ok())
            return status;
        // With the values 5, 'a' and 'b' the ascending end is "integer", so `orders` stays false
        // with an ok status. An empty table has no end to test and passes.
        if (found && type != "text")
            return hx::Status();
    }
    orders = true;
    return hx::Status();
}

hx::Status createOrderIndex(sqlite3 *db, const TableInfo &table)
{
    std::string index;
    if (hx::Status status = findOrderIndex(db, table, 0, index); !status.ok())
        return status;
    if (!index.empty())
        return hx::Status();
    // The collation is spelled out because an index otherwise inherits the column's own, which
    // findOrderIndex may not accept.
    const std::string sql = "CREATE INDEX IF NOT EXISTS " + quoted(orderIndexName(table)) + " ON " +
                            quoted(table.fileName) + " (" + quoted(table.columns[0]) +
                            " COLLATE BINARY)";
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return hx::Status(kHubFailure, std::string("cannot index ") + table.fileName + " by " +
                                           table.columns[0] + ": " + sqlite3_errmsg(db));
    return hx::Status();
}

hx::Status dropOrderIndex(sqlite3 *db, const TableInfo &table)
{
    // IF EXISTS lets prepareKey call this for each keyed batch, whether or not the index was ever
    // made.
    const std::string sql = "DROP INDEX IF EXISTS " + quoted(orderIndexName(table));
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return hx::Status(kHubFailure, sqlite3_errmsg(db));
    return hx::Status();
}

} // namespace hub::sqlite
