#include "platform/hub/sqlite/sqlitehub.h"
#include "platform/hub/sqlite/sqlitesql.h"

#include <strings.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace hub::sqlite
{

namespace
{

/* The names by which SQLite reads a row's rowid; a column of one of them hides it. */
bool namesTheRowid(const char *column)
{
    for (const char *alias : {"rowid", "oid", "_rowid_"})
        if (strcasecmp(column, alias) == 0)
            return true;
    return false;
}

const char *columnText(sqlite3_stmt *statement, int column)
{
    const unsigned char *text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char *>(text) : "";
}

/* What the file's schema says of one table: read with plain PRAGMA statements, which SQLite
 * answers from the schema it has read, where their table-valued forms would each build a
 * virtual table first. */
struct TableFacts {
    std::string name;
    std::string type; /* "table", "view", "virtual", ... */
    bool withoutRowid = false;
};

/* The tables of the file's main schema, by name (SQLite's names match without regard to
 * ASCII case). */
hx::Status readTableList(sqlite3 *db, std::vector<TableFacts> &tables)
{
    Statement statement;
    if (hx::Status status = prepare(db, "PRAGMA main.table_list", kHubFailure, statement);
        !status.ok())
        return status;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        tables.push_back(TableFacts{columnText(statement.get(), 1), columnText(statement.get(), 2),
                                    sqlite3_column_int(statement.get(), 4) != 0});
    }
    if (rc != SQLITE_DONE)
        return hx::Status(kHubFailure, sqlite3_errmsg(db));
    return hx::Status();
}

const TableFacts *findTable(const std::vector<TableFacts> &tables, const char *name)
{
    for (const TableFacts &table : tables)
        if (strcasecmp(table.name.c_str(), name) == 0)
            return &table;
    return nullptr;
}

/* Why `table` is not a table the engine reads ("" when it is): the queries read rows in rowid
 * order from a table, so a view (whose rows a query would have to compute and sort), a
 * virtual table and a table without rowid are refused. */
std::string refusedKind(const TableInfo &table, const TableFacts &facts)
{
    const std::string name = table.fileName;
    if (facts.type == "view")
        return name + " is a view, not a table";
    if (facts.type != "table")
        return name + " is a " + facts.type + " table, not a table of rows";
    if (facts.withoutRowid)
        return name + " is a table WITHOUT ROWID, whose rows have no order";
    return "";
}

/* Why the columns of `table` stop the queries from reading it as stored ("" when they do
 * not): a column of the hub's that is missing (told as SQLite tells it of a query that names
 * it), then, in the file's order, a generated column of the hub's (computed by an expression
 * of the file's on every read) or a column that hides the rowid. */
hx::Status checkColumns(sqlite3 *db, const TableInfo &table, std::string &why)
{
    std::string sql = "PRAGMA main.table_xinfo(";
    appendName(sql, table.fileName);
    sql.push_back(')');
    Statement statement;
    if (hx::Status status = prepare(db, sql, kHubFailure, statement); !status.ok())
        return status;
    std::vector<std::pair<std::string, bool>> columns; /* name, hidden */
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        columns.emplace_back(columnText(statement.get(), 1),
                             sqlite3_column_int(statement.get(), 6) != 0);
    if (rc != SQLITE_DONE)
        return hx::Status(kHubFailure, sqlite3_errmsg(db));
    for (std::size_t i = 0; i < table.columnCount; ++i) {
        bool present = false;
        for (const auto &column : columns)
            present = present || strcasecmp(column.first.c_str(), table.columns[i]) == 0;
        if (!present) {
            why = std::string("no such column: ") + table.columns[i];
            return hx::Status();
        }
    }
    for (const auto &column : columns) {
        const char *name = column.first.c_str();
        if (namesTheRowid(name)) {
            why = std::string(table.fileName) + " has a column named " + name +
                  ", which hides the order of its rows";
            return hx::Status();
        }
        if (column.second && findColumn(table, name) >= 0) {
            why = std::string("column ") + name + " of " + table.fileName +
                  " is generated, not stored";
            return hx::Status();
        }
    }
    return hx::Status();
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
    std::vector<TableFacts> tables;
    if (hx::Status status = readTableList(db_.get(), tables); !status.ok())
        return status;
    for (const TableInfo *table : hubTables()) {
        const TableFacts *facts = findTable(tables, table->fileName);
        if (facts == nullptr) {
            if (table->required)
                return hx::Status(kHubFailure, std::string("not a hub file (no such table: ") +
                                                   table->fileName + ")");
            continue;
        }
        std::string why = refusedKind(*table, *facts);
        if (why.empty() && table->required)
            if (hx::Status status = checkColumns(db_.get(), *table, why); !status.ok())
                return status;
        if (!why.empty())
            return hx::Status(kHubFailure, "not a hub file (" + why + ")");
    }
    return hx::Status();
}

} // namespace hub::sqlite
