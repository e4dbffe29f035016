#include "platform/hub/postgres/pgconnection.h"

#include "platform/hub/core/hublimits.h"
#include "platform/hub/core/hublocation.h"
#include "platform/hub/core/hubstatus.h"

#include <cstdio>
#include <cstring>

namespace hub::postgres
{

namespace
{

/* How long a connection may take to be made, unless the location says otherwise. */
constexpr const char kConnectTimeoutSeconds[] = "10";

/* The server's notices (such as "relation already exists, skipping") are not the user's
 * business: libpq would print them on standard error. */
void ignoreNotice(void *, const char *) {}

// The timeout is counted in milliseconds and shown in seconds: 1500 gives "1.5 s", 30000 gives "30
// s".
std::string timeoutText()
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s",
                  static_cast<double>(queryLimits().timeout.count()) / 1000);
    return text;
}

/* What `location` asks of the session through target_session_attrs, as libpq reads it: "" when
 * it does not say (or cannot be read: libpq then says why when it connects). */
std::string sessionAttributes(const LibPq &pq, const std::string &location)
{
    PQconninfoOption *options = pq.PQconninfoParse(location.c_str(), nullptr);
    if (!options)
        return "";
    std::string attributes;
    for (const PQconninfoOption *option = options; option->keyword; ++option)
        if (std::strcmp(option->keyword, "target_session_attrs") == 0 && option->val)
            attributes = option->val;
    pq.PQconninfoFree(options);
    return attributes;
}

/* A hub is written on its primary: a writer's session is a read-write one, so that libpq
 * passes over the standbys of a multi-host location to the server that takes writes, wherever
 * the location names it. A location that asks for the primary says as much already; one that
 * asks for a standby, or for a read-only session, cannot be written and is refused. */
hx::Status writerSession(const LibPq &pq, const std::string &location, const char *&attributes)
{
    const std::string asked = sessionAttributes(pq, location);
    attributes = asked == "primary" ? nullptr : "read-write";
    if (asked == "standby" || asked == "prefer-standby" || asked == "read-only")
        return hx::Status(kBadArgument,
                          "the location asks for a session of a standby or a read-only one "
                          "(target_session_attrs=" +
                              asked +
                              "), and a hub is written on its primary: leave "
                              "target_session_attrs out, or ask for read-write or primary");
    return hx::Status();
}

} // namespace

// Each run of line breaks and tabs becomes one space, written only when more text follows:
// "\na\n\tb\n" gives "a b". Spaces in the text itself are kept, except at the end. Null gives an
// empty line.
std::string oneLine(const char *text)
{
    std::string line;
    bool space = false;
    for (const char *at = text ? text : ""; *at; ++at) {
        if (*at == '\n' || *at == '\r' || *at == '\t') {
            space = !line.empty();
            continue;
        }
        if (space)
            line.push_back(' ');
        space = false;
        line.push_back(*at);
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// PQexec gives a null result when memory runs out or the command cannot be sent, so no result
// counts as a fatal error.
ExecStatusType Result::status() const
{
    return result_ ? pq_->PQresultStatus(result_) : PGRES_FATAL_ERROR;
}

std::string Result::sqlState() const
{
    const char *state = result_ ? pq_->PQresultErrorField(result_, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

std::string Result::message() const
{
    if (!result_)
        return "";
    const char *primary = pq_->PQresultErrorField(result_, PG_DIAG_MESSAGE_PRIMARY);
    if (!primary) /* a failure of the connection rather than of the statement */
        return oneLine(pq_->PQresultErrorMessage(result_));
    std::string text = oneLine(primary);
    if (const char *detail = pq_->PQresultErrorField(result_, PG_DIAG_MESSAGE_DETAIL))
        text.append(" (").append(oneLine(detail)).append(")");
    return text;
}

hx::Status Connection::open(const std::string &location, Use use, std::unique_ptr<Connection> &out)
{
    out.reset();
    const LibPq *pq = nullptr;
    if (hx::Status status = loadLibPq(pq); !status.ok())
        return status;
    /* The location is expanded where it stands, so what it says overrides the keywords
     * before it, and a keyword after it overrides the location: a writer's session. */
    const char *writeAttributes = nullptr;
    if (use == Use::kWrite)
        if (hx::Status status = writerSession(*pq, location, writeAttributes); !status.ok())
            return status;
    const char *const keywords[] = {"connect_timeout", "fallback_application_name", "dbname",
                                    writeAttributes ? "target_session_attrs" : nullptr, nullptr};
    const char *const values[] = {kConnectTimeoutSeconds, "hxhub", location.c_str(),
                                  writeAttributes, nullptr};
    PGconn *conn = pq->PQconnectdbParams(keywords, values, 1);
    if (!conn)
        return hx::Status(kUnreachable, "out of memory");
    std::unique_ptr<Connection> made(new Connection(*pq, conn));
    if (pq->PQstatus(conn) != CONNECTION_OK)
        return hx::Status(kUnreachable, hidePasswords(made->lastError(), location));
    pq->PQsetNoticeProcessor(conn, ignoreNotice, nullptr);

    std::string settings =
        "SET statement_timeout = " + std::to_string(queryLimits().timeout.count());
    if (use == Use::kRead)
        settings += "; SET default_transaction_read_only = on";
    if (hx::Status status = made->run(settings); !status.ok())
        return hx::Status(kUnreachable, status.message());
    out = std::move(made);
    return hx::Status();
}

Connection::~Connection()
{
    pq_.PQfinish(conn_);
}

bool Connection::usable() const
{
    return pq_.PQstatus(conn_) == CONNECTION_OK;
}

std::string Connection::lastError() const
{
    std::string why = oneLine(pq_.PQerrorMessage(conn_));
    return why.empty() ? "the connection to the server failed" : why;
}

// True means only that the request was sent. The statement may still finish normally; if it is
// stopped, its own result carries the cancelled state that failure() looks for.
bool Connection::cancel()
{
    PGcancel *request = pq_.PQgetCancel(conn_);
    if (!request)
        return false;
    char why[256];
    const bool sent = pq_.PQcancel(request, why, sizeof why) == 1;
    pq_.PQfreeCancel(request);
    return sent;
}

hx::Status Connection::run(const std::string &sql)
{
    Result result;
    return run(sql, PGRES_COMMAND_OK, result);
}

hx::Status Connection::run(const std::string &sql, ExecStatusType expected, Result &result)
{
    result = Result(pq_, pq_.PQexec(conn_, sql.c_str()));
    if (result.status() != expected)
        return failure(result, kHubFailure);
    return hx::Status();
}

hx::Status Connection::failure(const Result &result, RequestCode code) const
{
    if (result.sqlState() == kQueryCanceled)
        return hx::Status(kQueryTimeout, "the query ran longer than HX_QUERY_TIMEOUT allows (" +
                                             timeoutText() + ")");
    std::string why = result ? result.message() : "";
    return hx::Status(code, why.empty() ? lastError() : why);
}

} // namespace hub::postgres
