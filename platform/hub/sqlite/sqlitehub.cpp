#include "platform/hub/sqlite/sqlitehub.h"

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

hx::Status ReadHub::open(const std::string &path, std::unique_ptr<Hub> &hub)
{
    hub.reset();
    ++opens;
    if (path.empty()) /* SQLite would open a temporary database */
        return hx::Status(kUnreachable, "no hub file is set");
    Database db;
    if (hx::Status status = openFile(path, SQLITE_OPEN_READONLY, kUnreachable, db); !status.ok())
        return status;
    /* A query reads the table once, in order: a small page cache serves it as well as a
     * large one and keeps the pages it touches few. */
    if (sqlite3_exec(db.get(), "PRAGMA cache_size = -256", nullptr, nullptr, nullptr) != SQLITE_OK)
        return hx::Status(kUnreachable, sqlite3_errmsg(db.get()));
    hub.reset(new ReadHub(std::move(db)));
    return hx::Status();
}

hx::Status ReadHub::statement(const std::string &sql, sqlite3_stmt *&statement)
{
    statement = nullptr;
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
