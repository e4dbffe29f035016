#include "platform/hub/sqlite/sqlitehub.h"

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
    for (const TableInfo *table : hubTables()) {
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
            return hx::Status(kHubFailure, sqlite3_errmsg(db_.get()));
    }
    return hx::Status();
}

} // namespace hub::sqlite
