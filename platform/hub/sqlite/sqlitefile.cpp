#include "platform/hub/sqlite/sqlitefile.h"

#include <fcntl.h>
#include <new>
#include <sys/stat.h>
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

/* Whether the file that `db` has open is in write-ahead-log mode: its header's read version
 * (byte 19) is 2, which is what makes SQLite read it through a log. Read through the
 * connection's own descriptor, without a lock, before anything is read: a descriptor of our
 * own, once closed, would take with it the locks that other connections of this process
 * hold on the file. */
bool isWriteAheadLogFile(sqlite3 *db)
{
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr)
        return false;
    unsigned char readVersion = 0;
    return file->pMethods->xRead(file, &readVersion, 1, 19) == SQLITE_OK && readVersion == 2;
}

bool exists(const std::string &name)
{
    struct stat info;
    return stat(name.c_str(), &info) == 0;
}

/* Whether this process may write the file `name`, or make files in the directory `name`
 * (its effective user, on its file system). */
bool mayWrite(const std::string &name, int mode = W_OK)
{
    return faccessat(AT_FDCWD, name.c_str(), mode, AT_EACCESS) == 0;
}

/* The files beside a hub in write-ahead-log mode, named as SQLite names them (beside the file
 * a symbolic link leads to). */
struct SideFiles {
    explicit SideFiles(sqlite3 *db)
    {
        const char *main = sqlite3_db_filename(db, "main");
        file = main;
        const std::string::size_type slash = file.rfind('/');
        directory = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
        log = exists(sqlite3_filename_wal(main));
        index = exists(file + "-shm");
        journal = exists(sqlite3_filename_journal(main));
    }

    /* The missing ones, as a reader would have to make them: "" when none is. */
    std::string missing() const
    {
        return !log && !index ? "-wal and -shm files are"
               : !log         ? "-wal file is"
               : !index       ? "-shm file is"
                              : "";
    }

    std::string file, directory;
    bool log, index, journal;
};

/* SQLite's reason for the failure on `db`, with what to do where it does not say. */
std::string openFailure(sqlite3 *db)
{
    const int code = sqlite3_extended_errcode(db);
    if (code == SQLITE_READONLY_ROLLBACK)
        return "a program that stopped while changing it left the change unfinished (the "
               "-journal file beside it), and it cannot be rolled back here; run 'hxhub "
               "recover' on the hub as a user who may write it and its directory";
    if (((code & 0xff) == SQLITE_CANTOPEN || code == SQLITE_READONLY_DIRECTORY) &&
        isWriteAheadLogFile(db))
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

/* Opens the connection, with its settings, before it reads anything of the file. */
hx::Status openConnection(const std::string &path, int flags, RequestCode code, Database &db)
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
    if (!distrustFile(handle))
        return hx::Status(code, sqlite3_errmsg(handle));
    return hx::Status();
}

/* Reads the schema, which proves that the file is a database SQLite can read. */
hx::Status readSchema(sqlite3 *db, RequestCode code)
{
    if (sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK)
        return hx::Status(code, openFailure(db)); /* `db` keeps it for its code */
    return hx::Status();
}

} // namespace

hx::Status openFile(const std::string &path, int flags, RequestCode code, Database &db)
{
    if (hx::Status status = openConnection(path, flags, code, db); !status.ok())
        return status;
    return readSchema(db.get(), code);
}

hx::Status openToRead(const std::string &path, RequestCode code, Database &db)
{
    if (hx::Status status = openConnection(path, SQLITE_OPEN_READONLY, code, db); !status.ok())
        return status;
    if (!isWriteAheadLogFile(db.get()))
        return readSchema(db.get(), code);
    /* A hub in write-ahead-log mode is read through its -wal and -shm files, and a connection
     * that finds them missing makes them. hxhub's hubs have them whenever they are in that
     * mode (while it writes, after it was killed, while a reader kept it from going back to
     * one file); a hub that another program put in that mode and closed has none. A
     * read-only connection can make them but never remove them: SQLite removes them when the
     * last connection that may write the hub closes, as it alone can tell that no other
     * program has the hub open. So where they are missing and the hub and its directory may
     * be written, the hub is read through such a connection, whose statements may only read
     * (query_only, besides distrustFile): it makes nothing that stays, and it writes nothing
     * into the hub but what a log it found already held, as the program that wrote the log
     * would have on closing. Where they cannot be made and removed, the reader says what makes
     * the hub one file again. A rollback journal beside it is left to the read-only
     * connection, which says what to do about it, never rolled back here. */
    const SideFiles side(db.get());
    const std::string missing = side.missing();
    if (missing.empty() || side.journal)
        return readSchema(db.get(), code);
    const bool directoryWritable = mayWrite(side.directory, W_OK | X_OK);
    if (directoryWritable && mayWrite(side.file)) {
        db.reset();
        if (hx::Status status = openConnection(path, SQLITE_OPEN_READWRITE, code, db); !status.ok())
            return status;
        if (sqlite3_db_readonly(db.get(), "main") == 0) {
            if (sqlite3_exec(db.get(), "PRAGMA query_only = 1", nullptr, nullptr, nullptr) !=
                SQLITE_OK)
                return hx::Status(code, sqlite3_errmsg(db.get()));
            return readSchema(db.get(), code);
        }
    }
    db.reset();
    return hx::Status(code, "it is in write-ahead-log mode, and its " + missing + " missing and " +
                                (directoryWritable ? "could be made but not removed by this user"
                                                   : "cannot be made in its directory") +
                                "; run 'hxhub recover' on the hub where it can be written, which "
                                "makes it a single file again");
}

hx::Status prepare(sqlite3 *db, const std::string &sql, RequestCode code, Statement &statement)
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
