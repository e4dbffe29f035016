/*
 * A hub file as SQLite holds it: the handles, and opening and preparing on them.
 */
#ifndef PLATFORM_HUB_SQLITE_SQLITEFILE_H
#define PLATFORM_HUB_SQLITE_SQLITEFILE_H

#include "platform/base/hxstatus.h"
#include "platform/hub/core/hubstatus.h"

#include <sqlite3.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace hub::sqlite
{

struct DatabaseCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

/* Opens the file `path` with the SQLITE_OPEN_* `flags` and reads its schema, which proves that
 * it is a database SQLite can read. A path such as "file:x" is a file name, never a URI with
 * options. The connection trusts nothing the file holds: the schema's functions are not
 * trusted, views and triggers are off and the file's schema cannot be written through it. It
 * waits up to kBusyWaitMs for another connection's lock. Ok, or a failure of `code` with
 * SQLite's reason (without the path), which says what to do where the reason alone would
 * not: a change a stopped program left unfinished, a write-ahead log that cannot be made. When
 * the file opened but could not be read, `db` keeps the connection, for its error code. */
hx::Status openFile(const std::string &path, int flags, RequestCode code, Database &db);

/* Opens the file `path` as openFile() does, for reading only, so that reading it leaves no
 * file beside it: read-only, except for a file in write-ahead-log mode whose -wal or -shm file
 * is missing, which is read through a connection whose statements may only read and which
 * SQLite lets remove what it made (sqlitefile.cpp says why); where that cannot be, a failure
 * of `code` that names 'hxhub recover'. */
hx::Status openToRead(const std::string &path, RequestCode code, Database &db);

/* How long a connection waits for another one's lock before it fails as busy. */
constexpr int kBusyWaitMs = 5000;

/* Prepares `sql` on `db`; a failure of `code` with the SQLite message. */
hx::Status prepare(sqlite3 *db, const std::string &sql, RequestCode code, Statement &statement);

/* Binds `text` to parameter `index`; it must outlive the statement's next reset. */
bool bindText(sqlite3_stmt *statement, int index, std::string_view text);

/* The first `columns` values of the row `statement` stands on, as texts (a NULL as the empty
 * text), valid until the statement steps again. `statement` is of a connection of openFile().
 * Throws std::bad_alloc when a value cannot be made a text for want of memory. */
void readRow(sqlite3_stmt *statement, std::size_t columns, std::string_view *values);

/* One read transaction: every statement in it sees the hub as it was when the first one
 * began, whatever a writer commits meanwhile, and the file is locked once for all of them.
 * Ends at end(), or at the end of the scope. */
class ReadTransaction
{
public:
    explicit ReadTransaction(sqlite3 *db) : db_(db)
    {
        begun_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ReadTransaction() { end(); }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

    bool begun() const { return begun_; }

    /* Ends it (nothing was written: committing and rolling back are one); the statements
     * read in it must have been reset. */
    void end()
    {
        if (begun_ && !sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        begun_ = false;
    }

private:
    sqlite3 *db_;
    bool begun_ = false;
};

/* Resets a statement and drops its bindings at the end of a scope, so that no read stays open
 * on the hub file and no bound value outlives its text. */
class StatementReset
{
public:
    explicit StatementReset(sqlite3_stmt *statement) : statement_(statement) {}
    ~StatementReset()
    {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementReset(const StatementReset &) = delete;
    StatementReset &operator=(const StatementReset &) = delete;

private:
    sqlite3_stmt *statement_;
};

} // namespace hub::sqlite

#endif
