#include "platform/hub/postgres/pghub.h"
#include "platform/hub/postgres/pgcopyread.h"
#include "platform/hub/postgres/pgrowhold.h"
#include "platform/hub/postgres/pgschema.h"
#include "platform/hub/postgres/pgsql.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace hub::postgres
{

namespace
{

/* The values of `sql` as libpq takes them: every one binary. */
struct Parameters {
    explicit Parameters(const SqlStatement &sql)
    {
        for (const std::string &value : sql.values) {
            values.push_back(value.data());
            lengths.push_back(static_cast<int>(value.size()));
            formats.push_back(1);
        }
    }
    int count() const { return static_cast<int>(values.size()); }
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
};

/* Takes every result that is left of the statement sent last, so that the connection is
 * ready for the next one whatever stopped the reading. */
class ResultsDrained
{
public:
    explicit ResultsDrained(Connection &db) : db_(db) {}
    ~ResultsDrained()
    {
        while (PGresult *left = db_.pq().PQgetResult(db_.get()))
            db_.pq().PQclear(left);
    }
    ResultsDrained(const ResultsDrained &) = delete;
    ResultsDrained &operator=(const ResultsDrained &) = delete;

private:
    Connection &db_;
};

/* Runs the prepared `statement` of `sql` and gives its rows, which come in the hub's order, to
 * `hold` as they come, one at a time (single-row mode), so that libpq never holds the whole
 * answer. A failure of the sink stops the statement on the server rather than reading the rest
 * of its answer. `anyRow` tells whether a row came. */
hx::Status streamRows(Connection &db, const std::string &statement, const SqlStatement &sql,
                      RowHold &hold, std::size_t columns, bool &anyRow)
{
    const LibPq &pq = db.pq();
    const Parameters parameters(sql);
    anyRow = false;
    if (!pq.PQsendQueryPrepared(db.get(), statement.c_str(), parameters.count(),
                                parameters.values.data(), parameters.lengths.data(),
                                parameters.formats.data(), 1))
        return hx::Status(kHubFailure, db.lastError());
    ResultsDrained drained(db);
    if (!pq.PQsetSingleRowMode(db.get()))
        return hx::Status(kHubFailure, "the server's rows cannot be read one at a time");

    std::vector<std::string_view> values(columns);
    hx::Status failure;
    while (PGresult *next = pq.PQgetResult(db.get())) {
        const Result result(pq, next);
        const ExecStatusType status = result.status();
        if (!failure.ok())
            continue;
        if (status == PGRES_SINGLE_TUPLE) {
            for (std::size_t c = 0; c < columns; ++c) {
                const int column = static_cast<int>(c);
                values[c] =
                    std::string_view(pq.PQgetvalue(next, 0, column),
                                     static_cast<std::size_t>(pq.PQgetlength(next, 0, column)));
            }
            anyRow = true;
            failure = hold.row(values.data());
            if (!failure.ok())
                db.cancel();
        } else if (status == PGRES_TUPLES_OK) {
            failure = hold.finish();
        } else {
            failure = db.failure(result, kHubFailure);
            if (anyRow && failure.code() == kHubFailure)
                failure = hx::Status(kHubFailure, "the answer was cut off after some rows: " +
                                                      failure.message());
        }
    }
    return failure;
}

} // namespace

hx::Status ReadHub::runQuery(const Query &query, RowSink &rows)
{
    for (int attempt = 0;; ++attempt) {
        Connection *db = nullptr;
        if (hx::Status status = connection(db); !status.ok())
            return status;
        if (query.hasCondition && !missingIndexNoted())
            noteMissingIndexes(*db, query);
        const SqlStatement sql = toSql(query, orderedByKeyAlone(*db, query));
        RowHold hold(rows, query.columns.size(), options_.holdBytes);
        bool anyRow = false;
        hx::Status status;
        if (sql.values.empty()) { /* a statement of no values: a COPY (pgcopyread.h) */
            status = copyRows(*db, sql.sql, hold, query.columns.size(), anyRow);
        } else {
            const std::string *statement = nullptr;
            status = prepared(*db, sql.sql, sql.types, statement);
            if (status.ok())
                status = streamRows(*db, *statement, sql, hold, query.columns.size(), anyRow);
        }
        /* A connection lost before any row came (the server restarted since the hub was
         * opened, say) is made again, once: the query only reads. Once rows come, some may
         * have been handed on, which cannot be taken back; one lost then fails the query. */
        if (!status.ok() && attempt == 0 && !anyRow && !db->usable())
            continue;
        return status;
    }
}

hx::Status ReadHub::isAuthorized(std::string_view user, bool &authorized)
{
    static const std::string sql = "SELECT 1 FROM " + quoted(authorizedUsersTable().fileName) +
                                   " WHERE " + quoted(authorizedUsersTable().columns[0]) +
                                   " = $1 LIMIT 1";
    authorized = false;
    Connection *db = nullptr;
    if (hx::Status status = connection(db); !status.ok())
        return status;
    const Oid type = kByteaOid;
    const char *value = user.data() ? user.data() : "";
    const int length = static_cast<int>(user.size());
    const int format = 1;
    const Result result(db->pq(), db->pq().PQexecParams(db->get(), sql.c_str(), 1, &type, &value,
                                                        &length, &format, 1));
    if (result.status() != PGRES_TUPLES_OK)
        return db->failure(result, kHubFailure);
    authorized = db->pq().PQntuples(result.get()) > 0;
    return hx::Status();
}

/* A standby is behind by the time since the last change it replayed (since its start, when
 * it has replayed none yet), but only while it has received more than it replayed: a standby
 * of an idle primary, or of one that is gone, has replayed everything it can and lags by
 * nothing. */
hx::Status ReadHub::replicaState(ReplicaState &state)
{
    static const std::string sql =
        "SELECT pg_is_in_recovery(), CASE WHEN NOT pg_is_in_recovery() OR "
        "pg_last_wal_receive_lsn() IS NOT DISTINCT FROM pg_last_wal_replay_lsn() THEN 0 "
        "ELSE EXTRACT(EPOCH FROM now() - COALESCE(pg_last_xact_replay_timestamp(), "
        "pg_postmaster_start_time())) END";
    state = ReplicaState();
    Connection *db = nullptr;
    if (hx::Status status = connection(db); !status.ok())
        return status;
    Result result;
    if (hx::Status status = db->run(sql, PGRES_TUPLES_OK, result); !status.ok())
        return status;
    if (db->pq().PQntuples(result.get()) != 1 || db->pq().PQnfields(result.get()) != 2)
        return hx::Status(kHubFailure, "the server's replication state is not one row");
    state.known = true;
    state.standby = std::strcmp(db->pq().PQgetvalue(result.get(), 0, 0), "t") == 0;
    state.lagSeconds = std::strtod(db->pq().PQgetvalue(result.get(), 0, 1), nullptr);
    return hx::Status();
}

} // namespace hub::postgres
