/*
 * A hub file opened read-only, with the prepared statements of the SQL it runs again and
 * again. Its operations are each in a file of their own: sqlitehub.cpp opens it,
 * sqlitequery.cpp runs queries, sqliteauth.cpp reads the authorised users, sqlitecheck.cpp
 * checks the schema.
 */
#ifndef PLATFORM_HUB_SQLITE_SQLITEHUB_H
#define PLATFORM_HUB_SQLITE_SQLITEHUB_H

#include "platform/hub/sqlite/sqlitebounds.h"
#include "platform/hub/sqlite/sqlitefile.h"
#include "platform/hub/storage/hubstorage.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace hub::sqlite
{

class ReadHub : public Hub
{
public:
    /* Opens the hub file `path` read-only; never creates it. kUnreachable with SQLite's
     * reason when the file is missing, cannot be read or is not a database. Its reads are
     * bounded in time and space (sqlitebounds.h). */
    static hx::Status open(const std::string &path, std::unique_ptr<Hub> &hub);

    hx::Status checkSchema() override;
    hx::Status runQuery(const Query &query, RowSink &rows) override;
    hx::Status isAuthorized(std::string_view user, bool &authorized) override;

    /* The location's check before it is opened (Engine::checkLocation). */
    static hx::Status checkLocation(const std::string &path);

private:
    explicit ReadHub(Database db);
    ReadHub(const ReadHub &) = delete;
    ReadHub &operator=(const ReadHub &) = delete;

    /* The prepared statement of `sql`, owned by the hub and ready to bind and step; the caller
     * resets it when done (StatementReset). A query's time bound starts here. kHubFailure
     * when `sql` does not prepare. */
    hx::Status statement(const std::string &sql, sqlite3_stmt *&statement);

    /* The failure of the last call on the connection (readFailure). */
    hx::Status failure() const { return readFailure(db_.get(), bound_); }

    Database db_;
    QueryBound bound_;
    /* After db_, so that they are finalized first: the database closes fully only once none
     * is left. */
    std::unordered_map<std::string, Statement> statements_;
};

} // namespace hub::sqlite

#endif
