#include "platform/hub/sqlite/hubconnection.h"

#include <atomic>

namespace hub {

namespace {

/* A command runs a handful of distinct queries; a hostile one that runs many different
 * texts starts the cache afresh rather than growing it without end. */
constexpr std::size_t kMaxCachedStatements = 32;

std::atomic<unsigned long> opens{0};

} // namespace

Connection::~Connection() { close(); }

Status Connection::open(const std::string &path, std::string &error)
{
    if (db_ && path == path_)
        return kOk;
    close();
    ++opens;
    Status status = openHubForQuery(path, db_, error);
    if (status == kOk)
        path_ = path;
    return status;
}

sqlite3_stmt *Connection::statement(const std::string &sql, std::string &error)
{
    auto found = statements_.find(sql);
    if (found != statements_.end())
        return found->second.get();
    Statement prepared;
    if (!db_) {
        error = "no hub is open";
        return nullptr;
    }
    if (!prepare(db_.get(), sql, prepared, error))
        return nullptr;
    if (statements_.size() >= kMaxCachedStatements)
        statements_.clear();
    return statements_.emplace(sql, std::move(prepared)).first->second.get();
}

void Connection::close()
{
    /* Statements first: the database closes fully only once none is left. */
    statements_.clear();
    db_.reset();
    path_.clear();
}

unsigned long Connection::openCount() { return opens.load(); }

StatementReset::~StatementReset()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

} // namespace hub
