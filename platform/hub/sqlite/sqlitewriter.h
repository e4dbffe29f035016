/*
 * A hub file opened for its administration: one transaction over one read-write connection.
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
     * kUnreachable with SQLite's reason on failure. */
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

private:
    explicit Writer(Database db) : db_(std::move(db)) {}
    hx::Status run(const char *sql);

    Database db_;
    bool inTransaction_ = false;
};

} // namespace hub::sqlite

#endif
