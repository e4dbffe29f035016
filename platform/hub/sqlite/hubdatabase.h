/*
 * The hub file: SQLite access for queries (read-only) and for administration.
 */
#ifndef PLATFORM_HUB_HUBDATABASE_H
#define PLATFORM_HUB_HUBDATABASE_H

#include "platform/hub/query/hubquery.h"
#include "platform/hub/core/hubstatus.h"

#include <sqlite3.h>

#include <memory>
#include <string>

namespace hub {

struct DatabaseCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

/* Opens the hub file `path` read-only; never creates it. kOk, or kUnreachable with `error`
 * (SQLite's reason, without the path) when the file is missing, cannot be read or is not a
 * database. */
Status openHubForQuery(const std::string &path, Database &db, std::string &error);

/* Opens an existing hub file for writing (`create`: make the file when it is missing).
 * false with `error` on failure. */
bool openHubForUpdate(const std::string &path, bool create, Database &db, std::string &error);

class Connection;

/* Runs `query` on the open `connection` and writes its rows as an answer (hubanswer.h) into `answer`, ordered
 * by the first selected column (bytewise), then by insertion. kOk, or kHubFailure with
 * `error`. */
Status runQuery(Connection &connection, const Query &query, std::string &answer,
                std::string &error);

/* True when `user` is listed in AUTHUSERS of the hub file `hubPath`, read through
 * `connection` (opened on it when needed); false when not or when the hub cannot be read. */
bool isUserAuthorized(Connection &connection, const std::string &hubPath, const std::string &user);

/* Prepares `sql` on `db`; false with `error` (the SQLite message) on failure. */
bool prepare(sqlite3 *db, const std::string &sql, Statement &statement, std::string &error);

} // namespace hub

#endif
