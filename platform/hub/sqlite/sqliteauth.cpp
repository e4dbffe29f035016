/*
 * Tells whether a user name is listed in the authorized users table, binding the name to a
 * prepared lookup whose SQL text is built once, on first use.
 */
#include "platform/hub/sqlite/sqlitehub.h"

namespace hub::sqlite
{

namespace
{

std::string lookupSql()
{
    const TableInfo &users = authorizedUsersTable();
    return std::string("SELECT 1 FROM \"") + users.fileName + "\" WHERE \"" + users.columns[0] +
           "\" = ?1 COLLATE BINARY LIMIT 1";
}

} // namespace

hx::Status ReadHub::isAuthorized(std::string_view user, bool &authorized)
{
    static const std::string sql = lookupSql();
    authorized = false;
    sqlite3_stmt *statement = nullptr;
    if (hx::Status status = this->statement(sql, statement); !status.ok())
        return status;
    StatementReset done(statement);
    if (!bindText(statement, 1, user))
        return hx::Status(kHubFailure, sqlite3_errmsg(db_.get()));
    const int rc = sqlite3_step(statement);
    // A row means the user is listed and SQLITE_DONE that none matched; other codes are read
    // failures and leave `authorized` false.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return failure();
    authorized = rc == SQLITE_ROW;
    return hx::Status();
}

} // namespace hub::sqlite
