#include "platform/hub/sqlite/sqlitehub.h"

#include <strings.h>
#include <sys/stat.h>

namespace hub::sqlite
{

namespace
{

/* A statement that reads every column of `table`, named bare: SQLite would take a quoted
 * name it does not know for a text, so only a bare one makes a missing column an error. */
std::string readsEveryColumn(const TableInfo &table)
{
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < table.columnCount; ++i)
        sql.append(i ? ", " : "").append(table.columns[i]);
    return sql.append(" FROM ").append(table.fileName).append(" LIMIT 0");
}

/* The names by which SQLite reads a row's rowid; a column of one of them hides it. */
bool namesTheRowid(const char *column)
{
    for (const char *alias : {"rowid", "oid", "_rowid_"})
        if (strcasecmp(column, alias) == 0)
            return true;
    return false;
}

/* Runs `sql` with `name` bound to ?1 and hands each row to `row`, which returns why the table
 * is refused ("" when it is not). Ok with the first refusal in `why`, or SQLite's failure. */
template <typename Row>
hx::Status eachRow(sqlite3 *db, const char *sql, const char *name, std::string &why, Row row)
{
    Statement statement;
    if (hx::Status status = prepare(db, sql, kHubFailure, statement); !status.ok())
        return status;
    if (!bindText(statement.get(), 1, name))
        return hx::Status(kHubFailure, sqlite3_errmsg(db));
    int rc = SQLITE_DONE;
    while (why.empty() && (rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        why = row(statement.get());
    if (why.empty() && rc != SQLITE_DONE)
        return hx::Status(kHubFailure, sqlite3_errmsg(db));
    return hx::Status();
}

const char *columnText(sqlite3_stmt *statement, int column)
{
    const unsigned char *text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char *>(text) : "";
}

/* Whether `table` is in the file's schema, and why it is not a table the engine reads: the
 * queries read rows in rowid order from a table, so a view (whose rows a query would have to
 * compute and sort), a virtual table and a table without rowid are refused. */
hx::Status describeTable(sqlite3 *db, const TableInfo &table, bool &present, std::string &why)
{
    present = false;
    return eachRow(db,
                   "SELECT type, wr FROM pragma_table_list WHERE schema = 'main' AND "
                   "name = ?1 COLLATE NOCASE",
                   table.fileName, why, [&](sqlite3_stmt *row) -> std::string {
                       present = true;
                       const std::string type = columnText(row, 0);
                       const std::string name = table.fileName;
                       if (type == "view")
                           return name + " is a view, not a table";
                       if (type != "table")
                           return name + " is a " + type + " table, not a table of rows";
                       if (sqlite3_column_int(row, 1) != 0)
                           return name + " is a table WITHOUT ROWID, whose rows have no order";
                       return "";
                   });
}

/* Why a column of `table` stops the queries from reading it as stored: a generated column of
 * the hub's (computed by an expression of the file's on every read) or a column that hides
 * the rowid. */
hx::Status checkColumns(sqlite3 *db, const TableInfo &table, std::string &why)
{
    return eachRow(db, "SELECT name, hidden FROM pragma_table_xinfo(?1, 'main')", table.fileName,
                   why, [&](sqlite3_stmt *row) -> std::string {
                       const char *column = columnText(row, 0);
                       if (namesTheRowid(column))
                           return std::string(table.fileName) + " has a column named " + column +
                                  ", which hides the order of its rows";
                       if (sqlite3_column_int(row, 1) != 0 && findColumn(table, column) >= 0)
                           return std::string("column ") + column + " of " + table.fileName +
                                  " is generated, not stored";
                       return "";
                   });
}

} // namespace

hx::Status ReadHub::checkLocation(const std::string &path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return hx::Status(kUnreachable, "no such file");
    if (!S_ISREG(info.st_mode))
        return hx::Status(kUnreachable, "not a regular file");
    return hx::Status();
}

hx::Status ReadHub::checkSchema()
{
    bound_.start();
    ReadTransaction snapshot(db_.get());
    if (!snapshot.begun())
        return failure();
    for (const TableInfo *table : hubTables()) {
        bool present = false;
        std::string why;
        if (hx::Status status = describeTable(db_.get(), *table, present, why); !status.ok())
            return status;
        if (!why.empty())
            return hx::Status(kHubFailure, "not a hub file (" + why + ")");
        if (!table->required)
            continue;
        Statement statement;
        hx::Status status = prepare(db_.get(), readsEveryColumn(*table), kHubFailure, statement);
        if (!status.ok()) {
            /* SQLITE_ERROR is what a missing table or column gives; anything else (a busy or
             * damaged file) says nothing about the schema. */
            if (sqlite3_errcode(db_.get()) == SQLITE_ERROR)
                return hx::Status(kHubFailure, "not a hub file (" + status.message() + ")");
            return status;
        }
        if (sqlite3_step(statement.get()) != SQLITE_DONE)
            return failure();
        if (hx::Status status = checkColumns(db_.get(), *table, why); !status.ok())
            return status;
        if (!why.empty())
            return hx::Status(kHubFailure, "not a hub file (" + why + ")");
    }
    return hx::Status();
}

} // namespace hub::sqlite
