#include "platform/hub/sqlite/sqlitesql.h"

#include "platform/hub/sqlite/sqliteorderindex.h"
#include "platform/hub/storage/hubsqlchain.h"

#include <string_view>

namespace hub::sqlite
{

void appendName(std::string &sql, std::string_view name)
{
    sql.push_back('"');
    for (char c : name) {
        if (c == '"')
            sql.push_back('"');
        sql.push_back(c);
    }
    sql.push_back('"');
}

namespace
{

class ConditionWriter
{
public:
    ConditionWriter(const TableInfo &table, SqlStatement &out, const IndexedColumns *indexed)
        : table_(table), out_(out), indexed_(indexed)
    {
    }

    void write(const Condition &condition)
    {
        if (isEqualityList(condition))
            writeInList(condition);
        else if (condition.kind == Condition::kAnd || condition.kind == Condition::kOr)
            writeBalancedChain(condition, 0, condition.children.size(), out_.sql,
                               [this](const Condition &child) { write(child); });
        else
            writeComparison(condition);
    }

private:
    /* Written as one IN list: SQLite looks a value up in an IN list, where it would test
     * every term of an OR chain on every row, and compiling a long chain costs time that
     * grows with the square of its length. */
    void writeInList(const Condition &list)
    {
        /* The unary + keeps SQLite off the column's index: a list of servers mostly covers a
         * large part of the table, which a scan in storage order reads faster than lookups
         * through the index followed by a sort back into storage order. */
        out_.sql.push_back('+');
        appendName(out_.sql, table_.columns[list.children[0].column]);
        out_.sql.append(" COLLATE BINARY IN (");
        for (std::size_t i = 0; i < list.children.size(); ++i) {
            if (i > 0)
                out_.sql.append(", ");
            /* Plain ? takes the next number, as ?N would here; SQLite looks a numbered
             * parameter's name up in a list, once per parameter. */
            out_.parameters.push_back(list.children[i].value);
            out_.sql.push_back('?');
        }
        out_.sql.push_back(')');
    }

    bool leadsAnIndex(int column) const
    {
        return indexed_ && column >= 0 && static_cast<std::size_t>(column) < indexed_->size() &&
               (*indexed_)[static_cast<std::size_t>(column)];
    }

    void writeComparison(const Condition &comparison)
    {
        const bool overIndex =
            comparison.kind != Condition::kEquals && leadsAnIndex(comparison.column);
        if (overIndex) {
            out_.sql.append("rowid IN (SELECT rowid FROM ");
            appendName(out_.sql, table_.fileName);
            out_.sql.append(" WHERE ");
        }
        appendName(out_.sql, table_.columns[comparison.column]);
        if (comparison.kind == Condition::kEquals) {
            out_.sql.append(" = ?");
            out_.parameters.push_back(comparison.value);
        } else {
            out_.sql.append(" GLOB ?");
            out_.parameters.push_back(globPattern(comparison.value));
        }
        out_.sql.append(std::to_string(out_.parameters.size()));
        if (comparison.kind == Condition::kEquals)
            out_.sql.append(" COLLATE BINARY");
        if (overIndex)
            out_.sql.push_back(')');
    }

    const TableInfo &table_;
    SqlStatement &out_;
    const IndexedColumns *indexed_;
};

/* Whether `table` is in the file with its column `column`. */
hx::Status hasColumn(sqlite3 *db, const TableInfo &table, const char *column, bool &present)
{
    present = false;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", -1, &raw,
                           nullptr) != SQLITE_OK)
        return hx::Status(kHubFailure, sqlite3_errmsg(db));
    sqlite3_bind_text(raw, 1, table.fileName, -1, SQLITE_STATIC);
    sqlite3_bind_text(raw, 2, column, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(raw);
    sqlite3_finalize(raw);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return hx::Status(kHubFailure, sqlite3_errmsg(db));
    present = rc == SQLITE_ROW;
    return hx::Status();
}

} // namespace

std::string globPattern(const std::string &pattern)
{
    std::string glob;
    glob.reserve(pattern.size() + 8);
    for (char c : pattern) {
        if (c == '?')
            glob.append("[?]");
        else if (c == '[')
            glob.append("[[]");
        else
            glob.push_back(c);
    }
    return glob;
}

SqlStatement toSql(const Query &query, bool withRowid, const IndexedColumns *indexed)
{
    SqlStatement statement;
    std::string &sql = statement.sql;
    sql = "SELECT ";
    for (std::size_t i = 0; i < query.columns.size(); ++i) {
        if (i)
            sql.append(", ");
        appendName(sql, query.table->columns[query.columns[i]]);
    }
    if (withRowid)
        sql.append(", rowid");
    sql.append(" FROM ");
    appendName(sql, query.table->fileName);
    if (query.hasCondition) {
        sql.append(" WHERE ");
        ConditionWriter(*query.table, statement, indexed).write(query.condition);
    }
    sql.append(" ORDER BY rowid");
    return statement;
}

hx::Status indexedColumns(sqlite3 *db, const TableInfo &table, IndexedColumns &columns)
{
    columns.assign(table.columnCount, false);
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT i.name FROM pragma_index_list(?1) AS l, "
                           "pragma_index_info(l.name) AS i WHERE i.seqno = 0 AND l.partial = 0",
                           -1, &raw, nullptr) != SQLITE_OK)
        return hx::Status(kHubFailure, sqlite3_errmsg(db));
    sqlite3_bind_text(raw, 1, table.fileName, -1, SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const unsigned char *name = sqlite3_column_text(raw, 0);
        if (!name) /* an expression */
            continue;
        const std::string_view column(reinterpret_cast<const char *>(name));
        for (std::size_t c = 0; c < table.columnCount; ++c)
            if (column == table.columns[c])
                columns[c] = true;
    }
    sqlite3_finalize(raw);
    if (rc != SQLITE_DONE)
        return hx::Status(kHubFailure, sqlite3_errmsg(db));
    return hx::Status();
}

std::string keyOrderSql(const TableInfo &table, int column, const std::string &index)
{
    std::string sql = "SELECT rowid FROM ";
    appendName(sql, table.fileName);
    sql.append(" INDEXED BY ");
    appendName(sql, index);
    sql.append(" ORDER BY ");
    appendName(sql, table.columns[column]);
    sql.append(" COLLATE BINARY, rowid");
    return sql;
}

hx::Status createIndexes(sqlite3 *db)
{
    for (const IndexInfo &index : hubIndexes()) {
        const char *column = index.table->columns[index.column];
        bool present = false;
        if (hx::Status status = hasColumn(db, *index.table, column, present); !status.ok())
            return status;
        if (!present)
            continue;
        std::string sql = "CREATE INDEX IF NOT EXISTS ";
        appendName(sql, index.name);
        sql.append(" ON ");
        appendName(sql, index.table->fileName);
        sql.append(" (");
        appendName(sql, column);
        sql.append(")");
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return hx::Status(kHubFailure, std::string("cannot index ") + index.table->fileName +
                                               " by " + column + ": " + sqlite3_errmsg(db));
    }
    /* The listing's table, whose answers are the large ones, read in the hub's order; only
     * one with every column of the hub's, which a listing can read. */
    const TableInfo &systems = managedSystemsTable();
    for (std::size_t c = 0; c < systems.columnCount; ++c) {
        bool present = false;
        if (hx::Status status = hasColumn(db, systems, systems.columns[c], present);
            !status.ok() || !present)
            return status;
    }
    return createOrderIndex(db, systems);
}

} // namespace hub::sqlite
