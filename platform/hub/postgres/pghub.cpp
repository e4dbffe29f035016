#include "platform/hub/postgres/pghub.h"

#include "platform/hub/postgres/pgschema.h"

namespace hub::postgres
{

namespace
{

/* The SQLSTATEs of a missing table (undefined_table) and column (undefined_column). */
bool isMissingName(const std::string &sqlState)
{
    return sqlState == "42P01" || sqlState == "42703";
}

} // namespace

hx::Status ReadHub::open(const std::string &location, std::unique_ptr<Hub> &hub,
                         const ReadOptions &options)
{
    hub.reset();
    std::unique_ptr<Connection> connection;
    if (hx::Status status = Connection::open(location, Connection::Use::kRead, connection);
        !status.ok())
        return status;
    hub.reset(new ReadHub(location, std::move(connection), options));
    return hx::Status();
}

hx::Status ReadHub::connection(Connection *&connection)
{
    if (!connection_ || !connection_->usable()) {
        connection_.reset();
        prepared_.clear();
        missingIndexes_.clear();
        if (hx::Status status = Connection::open(location_, Connection::Use::kRead, connection_);
            !status.ok())
            return status;
    }
    connection = connection_.get();
    return hx::Status();
}

hx::Status ReadHub::prepared(Connection &db, const std::string &sql, const std::vector<Oid> &types,
                             const std::string *&name)
{
    /* A command runs a handful of distinct statements; one that runs many different texts
     * starts afresh rather than growing the server's store of them without end. */
    constexpr std::size_t kMaxPrepared = 32;
    name = nullptr;
    if (auto found = prepared_.find(sql); found != prepared_.end()) {
        name = &found->second;
        return hx::Status();
    }
    if (prepared_.size() >= kMaxPrepared) {
        // The server forgets its statements first; if that fails, prepared_ is left as it was.
        // With 32 texts stored, a 33rd empties both sides and then stands alone.
        if (hx::Status status = db.run("DEALLOCATE ALL"); !status.ok())
            return status;
        prepared_.clear();
    }
    // The counter is not reset with the map, so no name is used twice.
    std::string statement = "hx" + std::to_string(++statements_);
    const Result result(db.pq(), db.pq().PQprepare(db.get(), statement.c_str(), sql.c_str(),
                                                   static_cast<int>(types.size()), types.data()));
    if (result.status() != PGRES_COMMAND_OK)
        return db.failure(result, kHubFailure);
    // Stored only once the server has accepted it. The pointer survives a rehash, but not the next
    // clear of prepared_.
    name = &prepared_.emplace(sql, std::move(statement)).first->second;
    return hx::Status();
}

hx::Status ReadHub::checkSchema()
{
    Connection *db = nullptr;
    if (hx::Status status = connection(db); !status.ok())
        return status;
    // Column 0 of each answer is the order column, a bigint, so the type check below starts at 1.
    // Only a missing table or column is reported as "not a hub"; other failures of the statement
    // pass through unchanged.
    for (const TableInfo *table : hubTables()) {
        if (!table->required)
            continue;
        Result result;
        hx::Status status = db->run(readsEveryColumn(*table), PGRES_TUPLES_OK, result);
        if (!status.ok()) {
            if (isMissingName(result.sqlState()))
                return hx::Status(kHubFailure, "not a hub (" + status.message() + ")");
            return status;
        }
        /* A table of that name made by something else: its values would not be bytes. */
        for (int c = 1; c < db->pq().PQnfields(result.get()); ++c)
            if (db->pq().PQftype(result.get(), c) != kByteaOid)
                return hx::Status(kHubFailure, std::string("not a hub (column ") + table->fileName +
                                                   "." + db->pq().PQfname(result.get(), c) +
                                                   " is not bytea)");
    }
    return hx::Status();
}

} // namespace hub::postgres
