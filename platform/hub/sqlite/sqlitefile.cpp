#include "platform/hub/sqlite/sqlitefile.h"

#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace hub::sqlite
{

namespace
{

/* A path such as "file:x" is a file name here, never a URI with options. */
std::string plainFileName(const std::string &path)
{
    return path.compare(0, 5, "file:") == 0 ? "./" + path : path;
}

/* Whether the database file at `path` is in write-ahead-log mode: its header's read and write
 * versions (bytes 18 and 19) are 2. */
bool isWriteAheadLogFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char versions[2] = {0, 0};
    const bool read = ::pread(fd, versions, sizeof versions, 18) == 2;
    ::close(fd);
    return read && versions[0] == 2 && versions[1] == 2;
}

/* SQLite's reason for the failure on `db`, with what to do where it does not say. */
std::string openFailure(sqlite3 *db, const std::string &path)
{
    const int code = sqlite3_extended_errcode(db);
    if (code == SQLITE_READONLY_ROLLBACK)
        return "a program that stopped while changing it left the change unfinished (the "
               "-journal file beside it), and it cannot be rolled back here; run 'hxhub "
               "recover' on the hub as a user who may write it and its directory";
    if ((code & 0xff) == SQLITE_CANTOPEN && isWriteAheadLogFile(path))
        return "it is in write-ahead-log mode, and its -wal and -shm files are missing and "
               "cannot be made in its directory; run 'hxhub recover' on the hub where it can be "
               "written, which makes it a single file again";
    return sqlite3_errmsg(db);
}

/* The settings of every connection: nothing stored in the file runs with trust. */
bool distrustFile(sqlite3 *db)
{
    const int settings[] = {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, SQLITE_DBCONFIG_DEFENSIVE,      1,
                            SQLITE_DBCONFIG_ENABLE_VIEW,    0, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0};
    for (std::size_t i = 0; i < sizeof settings / sizeof settings[0]; i += 2)
        if (sqlite3_db_config(db, settings[i], settings[i + 1], nullptr) != SQLITE_OK)
            return false;
    return true;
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
    sqlite3_busy_timeout(handle, kBusyWaitMs);
    sqlite3_extended_result_codes(handle, 0);
    if (!distrustFile(handle) ||
        sqlite3_exec(handle, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK)
        return hx::Status(code, openFailure(handle, path)); /* `db` keeps it for its code */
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

void readRow(sqlite3_stmt *statement, std::size_t columns, std::string_view *values)
{
    /* One call into the statement per value: its connection is opened without a mutex
     * (openFile), and for such a connection the value sqlite3_column_value gives may be read
     * with sqlite3_value_text and sqlite3_value_bytes as a column's is. */
    for (std::size_t c = 0; c < columns; ++c) {
        sqlite3_value *value = sqlite3_column_value(statement, static_cast<int>(c));
        const char *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
        if (!text) {
            if (sqlite3_value_type(value) != SQLITE_NULL)
                throw std::bad_alloc(); /* the value could not be made a text */
            values[c] = std::string_view();
            continue;
        }
        values[c] = std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
    }
}

} // namespace hub::sqlite
