/*
 * A PostgreSQL hub opened for its administration: one transaction over one connection.
 *
 * Rows to insert are streamed with COPY (binary) into a temporary staging table and merged
 * into their table in one statement when the next inserter is prepared or the transaction
 * commits, so a million rows cost one round trip per 256 KiB rather than one per row. The
 * merge follows the inserter's Duplicates rule: kInsert adds every row (a NODE held already
 * fails the merge: it is INODESTS's key); kSkip adds the rows not held already, once;
 * kUpdate adds the rows whose key is new and updates, in place, the given columns of those
 * whose key is held already, so that an updated row keeps its place in the hub's order;
 * kUpdateOnly does the second alone. New rows are numbered in the order they came. The keyed
 * rules' refusals (a key given twice, a key not held) are found when the rows are merged, in
 * one statement over the staged rows, and told by the inserter's finish(); a batch with one
 * is not merged, and the commit fails.
 */
#ifndef PLATFORM_HUB_POSTGRES_PGWRITER_H
#define PLATFORM_HUB_POSTGRES_PGWRITER_H

#include "platform/hub/postgres/pgconnection.h"
#include "platform/hub/storage/hubstorage.h"

#include <memory>
#include <string>
#include <vector>

namespace hub::postgres
{

class Writer : public HubWriter
{
public:
    /* Connects to the hub at `location` (a database that exists; `create` changes nothing
     * here, the tables are made by createTable). kUnreachable with the reason on failure. */
    static hx::Status open(const std::string &location, std::unique_ptr<HubWriter> &writer);
    ~Writer() override;

    hx::Status begin() override;
    hx::Status commit() override;
    hx::Status createTable(const TableInfo &table) override;
    hx::Status prepareInserts(const TableInfo &table, const std::vector<int> &columns,
                              Duplicates duplicates,
                              std::unique_ptr<RowInserter> &inserter) override;
    hx::Status deleteRows(const TableInfo &table, int column, const std::string &value,
                          std::size_t &deleted) override;

    /* The rows staged since the last merge; held by the writer, used by its inserters. */
    class Staging;

private:
    explicit Writer(std::unique_ptr<Connection> connection);
    /* Ends the staging COPY and merges its rows, if any are staged. */
    hx::Status merge();

    std::unique_ptr<Connection> connection_;
    std::shared_ptr<Staging> staging_;
    unsigned stagings_ = 0;
};

} // namespace hub::postgres

#endif
