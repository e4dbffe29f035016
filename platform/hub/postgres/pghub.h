/*
 * A PostgreSQL hub opened for reading: one connection whose transactions are read-only.
 * pghub.cpp opens it and checks its schema, pgquery.cpp runs queries and looks a user
 * up, pgusers.cpp lists the users.
 */
#ifndef PLATFORM_HUB_POSTGRES_PGHUB_H
#define PLATFORM_HUB_POSTGRES_PGHUB_H

#include "platform/hub/postgres/pgconnection.h"
#include "platform/hub/storage/hubindexnote.h"
#include "platform/hub/storage/hubstorage.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace hub::postgres
{

/* The row bytes of an answer held before it is handed on (pgrowhold.h): an answer within
 * them begins with its count, as the file engine's gathered answers do; a larger one goes on
 * as it comes. The server puts every answer in the hub's order, in one read, and nothing held
 * needs a merge. That costs a mid-sized answer a little (50,000 rows: 55 ms
 * against 42 ms sorted by the client) and spares a large one its whole copy. */
constexpr std::size_t kHoldBytes = std::size_t{8} << 20;

/* How a hub's queries are read. */
struct ReadOptions {
    std::size_t holdBytes = kHoldBytes;
};

class ReadHub : public Hub
{
public:
    /* Connects to the hub at `location`; kUnreachable with the reason when it cannot. */
    static hx::Status open(const std::string &location, std::unique_ptr<Hub> &hub,
                           const ReadOptions &options = ReadOptions());

    hx::Status checkSchema() override;
    hx::Status runQuery(const Query &query, RowSink &rows) override;
    hx::Status isAuthorized(std::string_view user, bool &authorized) override;
    hx::Status authorizedUsers(std::vector<std::string> &users) override;
    hx::Status replicaState(ReplicaState &state) override;

private:
    ReadHub(std::string location, std::unique_ptr<Connection> connection,
            const ReadOptions &options)
        : location_(std::move(location)), connection_(std::move(connection)), options_(options)
    {
    }

    /* The connection, made anew when the one before was lost (a server restarted or a
     * connection cut since the last statement); kUnreachable when it cannot be made. */
    hx::Status connection(Connection *&connection);

    /* The name of the statement prepared on the connection for `sql` with parameters of
     * `types`, prepared now unless it was before: a command runs a few statements again and
     * again (a check for each of thousands of servers), and the server then parses and plans
     * each once. */
    hx::Status prepared(Connection &db, const std::string &sql, const std::vector<Oid> &types,
                        const std::string *&name);

    std::string location_;
    std::unique_ptr<Connection> connection_;
    const ReadOptions options_;
    /* Notes, once per process, that the query compares a column that lacks the index the
     * hub keeps on it (hubindexnote.h); each table's indexes are read once per connection. */
    void noteMissingIndexes(Connection &db, const Query &query);

    /* Whether `query` reads `table` in the order of its first column alone: that column is
     * the table's key and a unique index keeps it so, which the hub's own tables have; then
     * the order column breaks no ties and the server need not sort by it. Read once per
     * table and connection. */
    bool orderedByKeyAlone(Connection &db, const Query &query);

    /* The statements prepared on connection_, by their SQL. */
    std::unordered_map<std::string, std::string> prepared_;
    unsigned long statements_ = 0;
    /* The columns of each table read so far that lack the index the hub keeps on them. */
    std::unordered_map<const TableInfo *, ColumnSet> missingIndexes_;
    /* Of each table read so far, whether a unique index keeps its key. */
    std::unordered_map<const TableInfo *, bool> uniqueKeys_;
};

} // namespace hub::postgres

#endif
