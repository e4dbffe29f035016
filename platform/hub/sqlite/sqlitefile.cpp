#include "platform/hub/sqlite/sqlitefile.h"

namespace hub::sqlite
{

namespace
{

constexpr int kBusyTimeoutMs = 5000;

/* A path such as "file:x" is a file name here, never a URI with options. */
std::string plainFileName(const std::string &path)
{
    return path.compare(0, 5, "file:") == 0 ? "./" + path : path;
}

} // namespace

hx::Status openFile(const std::string &path, int flags, int code, Database &db)
{
    sqlite3 *handle = nullptr;
    /* A connection is only ever used by the thread that opened it: without its mutex,
     * reading a row's columns takes no lock per column. */
    int rc =
        sqlite3_open_v2(plainFileName(path).c_str(), &handle, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    db.reset(handle);
    if (rc != SQLITE_OK) {
        hx::Status failed(code, handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
        db.reset();
        return failed;
    }
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    sqlite3_extended_result_codes(handle, 0);
    if (sqlite3_exec(handle, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        hx::Status failed(code, sqlite3_errmsg(handle));
        db.reset();
        return failed;
    }
    return hx::Status();
}

hx::Status prepare(sqlite3 *db, const std::string &sql, int code, Statement &statement)
{
    sqlite3_stmt *handle = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &handle, nullptr);
    statement.reset(handle);
    if (rc != SQLITE_OK)
        return hx::Status(code, sqlite3_errmsg(db));
    return hx::Status();
}

bool bindText(sqlite3_stmt *statement, int index, std::string_view text)
{
    /* A null text would bind NULL, not the empty text. */
    return sqlite3_bind_text(statement, index, text.data() ? text.data() : "",
                             static_cast<int>(text.size()), SQLITE_STATIC) == SQLITE_OK;
}

} // namespace hub::sqlite
