#include "platform/hub/sqlite/sqlitehub.h"

#include "platform/hub/core/hublimits.h"
#include "platform/hub/sqlite/sqliteengine.h"

#include <atomic>

namespace hub::sqlite
{

namespace
{

/* A command runs a handful of distinct queries; a hostile one that runs many different
 * texts starts the cache afresh rather than growing it without end. */
constexpr std::size_t kMaxCachedStatements = 32;

std::atomic<unsigned long> opens{0};

} // namespace

unsigned long openCount()
{
    return opens.load();
}

hx::Status ReadHub::open(const std::string &path, std::unique_ptr<Hub> &hub,
                         const ReadOptions &options)
{
    hub.reset();
    ++opens;
    if (path.empty()) /* SQLite would open a temporary database */
        return hx::Status(kUnreachable, "no hub file is set");
    Database db;
    if (hx::Status status = openToRead(path, kUnreachable, db); !status.ok())
        return status;
    if (hx::Status status = limitReadSpace(db.get()); !status.ok())
        return status;
    hub.reset(new ReadHub(path, std::move(db), options));
    return hx::Status();
}

ReadHub::ReadHub(std::string path, Database db, const ReadOptions &options)
    : path_(std::move(path)), db_(std::move(db)), options_(options), bound_(queryLimits().timeout)
{
    bound_.attach(db_.get());
}

hx::Status ReadHub::statement(const std::string &sql, sqlite3_stmt *&statement)
{
    statement = nullptr;
    bound_.start();
    auto found = statements_.find(sql);
    if (found != statements_.end()) {
        statement = found->second.get();
        return hx::Status();
    }
    Statement prepared;
    if (hx::Status status = prepare(db_.get(), sql, kHubFailure, prepared); !status.ok())
        return status;
    if (statements_.size() >= kMaxCachedStatements)
        statements_.clear();
    statement = statements_.emplace(sql, std::move(prepared)).first->second.get();
    return hx::Status();
}

} // namespace hub::sqlite
