/*
 * The command's read-only connection to its hub file, opened on first use and kept until the
 * command ends, with the prepared statements of the SQL it runs again and again.
 */
#ifndef PLATFORM_HUB_HUBCONNECTION_H
#define PLATFORM_HUB_HUBCONNECTION_H

#include "platform/hub/sqlite/hubdatabase.h"

#include <string>
#include <unordered_map>

namespace hub {

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    /* Makes the connection read the hub file `path`: kept when it is already open on that
     * path, else opened read-only (never created). kOk, or kUnreachable with `error` (the
     * SQLite message, or why there is no file to open); after a failure nothing is kept, so
     * the next call tries again. */
    Status open(const std::string &path, std::string &error);

    /* The open database, or nullptr. */
    sqlite3 *database() const { return db_.get(); }

    /* The prepared statement of `sql` on the open database, owned by the connection and ready
     * to bind and step; the caller resets it when done (StatementReset). nullptr with `error`
     * when `sql` does not prepare. */
    sqlite3_stmt *statement(const std::string &sql, std::string &error);

    /* Finalizes the statements and closes the database; open() may follow. */
    void close();

    /* How many times a hub file was opened by any connection of this process. */
    static unsigned long openCount();

private:
    std::string path_;
    Database db_;
    std::unordered_map<std::string, Statement> statements_;
};

/* Resets a cached statement and drops its bindings at the end of a scope, so that no read
 * stays open on the hub file and no bound value outlives its text. */
class StatementReset {
public:
    explicit StatementReset(sqlite3_stmt *statement) : statement_(statement) {}
    ~StatementReset();
    StatementReset(const StatementReset &) = delete;
    StatementReset &operator=(const StatementReset &) = delete;

private:
    sqlite3_stmt *statement_;
};

} // namespace hub

#endif
