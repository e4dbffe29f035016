/* The list of a hub file's authorised users (Hub::authorizedUsers). */
#include "platform/hub/sqlite/sqlitehub.h"

#include <algorithm>

namespace hub::sqlite
{

hx::Status ReadHub::authorizedUsers(std::vector<std::string> &users)
{
    users.clear();
    const TableInfo &table = authorizedUsersTable();
    std::string sql = "SELECT ";
    appendName(sql, table.columns[0]);
    sql.append(" FROM ");
    appendName(sql, table.fileName);
    bound_.start();
    Statement statement;
    if (hx::Status status = prepare(db_.get(), sql, kHubFailure, statement); !status.ok())
        return status;
    ReadTransaction snapshot(db_.get());
    if (!snapshot.begun())
        return failure();
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const void *bytes = sqlite3_column_blob(statement.get(), 0);
        const int size = sqlite3_column_bytes(statement.get(), 0);
        users.emplace_back(bytes ? static_cast<const char *>(bytes) : "",
                           static_cast<std::size_t>(size));
    }
    if (rc != SQLITE_DONE)
        return failure();
    /* Bytewise, as the hub compares; a user listed twice (by other means) is named once. */
    std::sort(users.begin(), users.end());
    users.erase(std::unique(users.begin(), users.end()), users.end());
    return hx::Status();
}

} // namespace hub::sqlite
