/*
 * One connection to a PostgreSQL hub, and the results it gives, owned as C++ objects.
 *
 * A location is a libpq connection URI (postgresql://USER@HOST:PORT/DB?PARAM=VALUE...);
 * whatever it leaves out comes from libpq's own sources (PGHOST, PGUSER, PGPASSWORD, the
 * password file, a service file). Every reason given is one line and names no password.
 */
#ifndef PLATFORM_HUB_POSTGRES_PGCONNECTION_H
#define PLATFORM_HUB_POSTGRES_PGCONNECTION_H

#include "platform/hub/core/hubstatus.h"
#include "platform/hub/postgres/pglibpq.h"

#include <memory>
#include <string>

namespace hub::postgres
{

/* The type identifiers (pg_type.oid) of the values the engine sends and reads. */
constexpr Oid kByteaOid = 17;
constexpr Oid kByteaArrayOid = 1001;
constexpr Oid kInt8Oid = 20;

/* The SQLSTATE of a statement stopped by statement_timeout (query_canceled). */
constexpr const char kQueryCanceled[] = "57014";

class Result
{
public:
    Result() = default;
    Result(const LibPq &pq, PGresult *result) : pq_(&pq), result_(result) {}
    Result(Result &&other) noexcept : pq_(other.pq_), result_(other.result_)
    {
        other.result_ = nullptr;
    }
    Result &operator=(Result &&other) noexcept
    {
        std::swap(pq_, other.pq_);
        std::swap(result_, other.result_);
        return *this;
    }
    ~Result()
    {
        if (result_)
            pq_->PQclear(result_);
    }

    PGresult *get() const { return result_; }
    explicit operator bool() const { return result_ != nullptr; }
    ExecStatusType status() const;
    /* The SQLSTATE of a failed statement, "" when there is none. */
    std::string sqlState() const;
    /* The server's message of a failed statement, in one line. */
    std::string message() const;

private:
    const LibPq *pq_ = nullptr;
    PGresult *result_ = nullptr;
};

class Connection
{
public:
    enum class Use { kRead, kWrite };

    /* Connects to `location`. A reading connection runs every transaction read-only; a
     * writing one is a read-write session (libpq's target_session_attrs, unless the location
     * asks for the primary), so that of a multi-host location it reaches the primary, and a
     * location that asks for a standby or a read-only session is refused (kBadArgument). Each
     * statement is bounded by HX_QUERY_TIMEOUT (hublimits.h). kUnreachable with libpq's
     * reason in one line when libpq cannot be loaded, the server cannot be reached, or it
     * refuses the connection or the credentials. */
    static hx::Status open(const std::string &location, Use use, std::unique_ptr<Connection> &out);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const LibPq &pq() const { return pq_; }
    PGconn *get() const { return conn_; }
    /* Whether the connection to the server still stands, as far as libpq knows. */
    bool usable() const;
    /* libpq's last reason on this connection, in one line. */
    std::string lastError() const;

    /* Runs `sql`, which takes no parameters; kHubFailure with the server's reason. */
    hx::Status run(const std::string &sql);
    /* Runs `sql` and keeps its result, which has the status `expected` on success. */
    hx::Status run(const std::string &sql, ExecStatusType expected, Result &result);

    /* Asks the server to stop the statement it runs, so that what is left of its answer need
     * not be read; the statement then fails. False when the request cannot be sent. */
    bool cancel();

    /* The failure that `result` (null: the connection's own) stands for: kQueryTimeout for a
     * statement stopped by HX_QUERY_TIMEOUT, else `code`. */
    hx::Status failure(const Result &result, RequestCode code) const;

private:
    Connection(const LibPq &pq, PGconn *conn) : pq_(pq), conn_(conn) {}

    const LibPq &pq_;
    PGconn *conn_;
};

/* `text` in one line: each run of line breaks and tabs becomes one space, and the ends are
 * trimmed. */
std::string oneLine(const char *text);

} // namespace hub::postgres

#endif
