#include "platform/hub/order/hubroworder.h"
#include "platform/hub/sqlite/sqlitehub.h"
#include "platform/hub/sqlite/sqlitesql.h"

#include <vector>

namespace hub::sqlite
{

hx::Status ReadHub::runQuery(const Query &query, RowSink &rows)
{
    const SqlStatement sql = toSql(query);
    sqlite3_stmt *statement = nullptr;
    if (hx::Status status = this->statement(sql.sql, statement); !status.ok())
        return status;
    StatementReset done(statement);
    for (std::size_t i = 0; i < sql.parameters.size(); ++i)
        if (!bindText(statement, static_cast<int>(i + 1), sql.parameters[i]))
            return hx::Status(kHubFailure, sqlite3_errmsg(db_.get()));

    /* Rows are stepped by rowid, the order they were stored in, and put in the hub's order
     * once all have come: a sort of the keys alone is far cheaper than SQLite's sorter over
     * whole rows. */
    const int columns = static_cast<int>(query.columns.size());
    KeyOrderedRows ordered(query.columns.size());
    std::vector<std::string_view> values(query.columns.size());
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const char *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
            values[c] = text ? std::string_view(text, static_cast<std::size_t>(
                                                          sqlite3_column_bytes(statement, c)))
                             : std::string_view();
        }
        ordered.add(values.data());
    }
    if (rc != SQLITE_DONE)
        return failure();
    return ordered.deliver(rows);
}

} // namespace hub::sqlite
