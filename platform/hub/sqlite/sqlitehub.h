/*
 * A hub file opened for reading, with the prepared statements of the SQL it runs again and
 * again. Its operations are each in a file of their own: sqlitehub.cpp opens it,
 * sqlitequery.cpp runs queries, sqliteauth.cpp looks a user up, sqliteusers.cpp lists them,
 * sqlitecheck.cpp checks the schema.
 */
#ifndef PLATFORM_HUB_SQLITE_SQLITEHUB_H
#define PLATFORM_HUB_SQLITE_SQLITEHUB_H

#include "platform/hub/order/hubroworder.h"
#include "platform/hub/sqlite/sqlitebounds.h"
#include "platform/hub/sqlite/sqlitefile.h"
#include "platform/hub/sqlite/sqlitesql.h"
#include "platform/hub/storage/hubstorage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace hub::sqlite
{

/* The row bytes a query gathers and sorts in memory before, where an index holds the hub's
 * order (sqliteorderindex.h), it reads the rest of its answer in that order, handing each row
 * on as it is stepped: a sort is the cheaper way for small answers; reading in order keeps
 * larger ones from being held whole, and lets the reader of the answer (the host's second
 * thread, a client of hxhubd) take in its rows while the rest are read. The default, for a
 * service that reads for many clients at once; a hub that hxcli opens itself gathers less
 * (hub/client/hubembeddedclient.h). */
constexpr std::size_t kGatherBytes = std::size_t{1} << 20;

/* How a hub's queries are read. */
struct ReadOptions {
    std::size_t gatherBytes = kGatherBytes;
};

class ReadHub : public Hub
{
public:
    /* Opens the hub file `path` for reading (openToRead); never creates it, and leaves no
     * file beside it. kUnreachable with SQLite's reason when the file is missing, cannot be
     * read or is not a database. Its reads are bounded in time and space (sqlitebounds.h). */
    static hx::Status open(const std::string &path, std::unique_ptr<Hub> &hub,
                           const ReadOptions &options = ReadOptions());

    hx::Status checkSchema() override;
    hx::Status runQuery(const Query &query, RowSink &rows) override;
    hx::Status isAuthorized(std::string_view user, bool &authorized) override;
    hx::Status authorizedUsers(std::vector<std::string> &users) override;

    /* The location's check before it is opened (Engine::checkLocation). */
    static hx::Status checkLocation(const std::string &path);

private:
    ReadHub(std::string path, Database db, const ReadOptions &options);
    ReadHub(const ReadHub &) = delete;
    ReadHub &operator=(const ReadHub &) = delete;

    /* The prepared statement of `sql`, owned by the hub and ready to bind and step; the caller
     * resets it when done (StatementReset). A query's time bound starts here. kHubFailure
     * when `sql` does not prepare. */
    hx::Status statement(const std::string &sql, sqlite3_stmt *&statement);

    /* The rest of the query's rows, merged in the hub's order with the index `index` and
     * handed on as they are stepped (sqlitekeymerge.h), within the read transaction of the
     * query: `inRowidOrder` has given the rows of `gathered`, with the rowids `rowids` (at
     * least one), and none was handed on. */
    hx::Status streamInKeyOrder(const Query &query, const std::string &index,
                                sqlite3_stmt *inRowidOrder, KeyOrderedRows &gathered,
                                const std::vector<std::int64_t> &rowids, RowSink &rows);

    /* The index through which `query`'s rows can be read in the hub's order, or empty. */
    hx::Status keyOrderIndex(const Query &query, std::string &index);

    /* The columns of `table` that lead an index, read from the file once per table: a query's
     * SQL reads a pattern's column from its index where it can (toSql). Only speed depends
     * on it: an index made or dropped since reads the same rows. */
    hx::Status indexed(const TableInfo &table, const IndexedColumns *&columns);

    /* Notes, once per process, that the query compares a column that lacks the index the
     * hub keeps on it (hubindexnote.h); the indexes are read once per table (indexed). */
    void noteMissingIndexes(const Query &query);

    /* The failure of the last call on the connection (readFailure). */
    hx::Status failure() const { return readFailure(db_.get(), bound_); }

    std::string path_;
    Database db_;
    ReadOptions options_;
    QueryBound bound_;
    /* After db_, so that they are finalized first: the database closes fully only once none
     * is left. */
    std::unordered_map<std::string, Statement> statements_;
    std::unordered_map<const TableInfo *, IndexedColumns> indexed_;
};

} // namespace hub::sqlite

#endif
