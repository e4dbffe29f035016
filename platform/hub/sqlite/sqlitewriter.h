/*
 * A hub file opened for its administration: one transaction over one read-write connection.
 *
 * While a writer is open the hub is in SQLite's write-ahead-log mode, with its -wal and -shm
 * files beside it: readers go on reading the last committed state while it writes, and a
 * writer killed in the middle leaves only uncommitted frames in the log, which every reader
 * ignores. When the writer closes and no other connection has the hub open, the hub goes
 * back to the rollback journal, which leaves it a single file that opens in a read-only
 * place; when a reader still has it open, the log stays until a later writer closes.
 */
#ifndef PLATFORM_HUB_SQLITE_SQLITEWRITER_H
#define PLATFORM_HUB_SQLITE_SQLITEWRITER_H

#include "platform/hub/sqlite/sqlitefile.h"
#include "platform/hub/sqlite/sqlitesql.h"
#include "platform/hub/storage/hubstorage.h"

#include <memory>
#include <string>
#include <vector>

namespace hub::sqlite
{

class Writer : public HubWriter
{
public:
    /* Opens the hub file `path` for writing (`create`: makes the file when it is missing).
     * kUnreachable with SQLite's reason when it cannot be opened, kHubBusy when another
     * writer holds it past kBusyWaitMs, kHubFailure when it cannot be written. */
    static hx::Status open(const std::string &path, bool create,
                           std::unique_ptr<HubWriter> &writer);
    ~Writer() override;

    hx::Status begin() override;
    hx::Status commit() override;
    hx::Status createTable(const TableInfo &table) override;
    hx::Status createIndexes() override { return sqlite::createIndexes(db_.get()); }
    hx::Status prepareInserts(const TableInfo &table, const std::vector<int> &columns,
                              Duplicates duplicates,
                              std::unique_ptr<RowInserter> &inserter) override;
    hx::Status deleteRows(const TableInfo &table, int column, const std::string &value,
                          std::size_t &deleted) override;

private:
    explicit Writer(Database db) : db_(std::move(db)) {}
    hx::Status run(const char *sql);
    /* Kinds kUpdate and kUpdateOnly: the unique index on the key (made when missing) and the
     * largest rowid before this batch, which tells the rows the batch added from those it
     * found. */
    hx::Status prepareKey(const TableInfo &table, sqlite3_int64 &lastRowid);
    /* Rows going into an empty table: the hub's own indexes of it other than the key are
     * dropped, to be made again at commit, which sorts each once instead of updating it row
     * by row. */
    hx::Status deferIndexes(const TableInfo &table);

    Database db_;
    bool inTransaction_ = false;
    bool indexesDeferred_ = false; /* commit makes the hub's indexes again */
};

/* The failure of the last call on the writing connection `db`: kHubBusy when another
 * connection held the hub past the wait, otherwise kHubFailure with SQLite's reason. */
hx::Status writeFailure(sqlite3 *db);

} // namespace hub::sqlite

#endif
