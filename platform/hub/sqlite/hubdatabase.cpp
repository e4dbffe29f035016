#include "platform/hub/sqlite/hubdatabase.h"

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/sqlite/hubconnection.h"
#include "platform/hub/sqlite/sqlitesql.h"

namespace hub {

namespace {

constexpr int kBusyTimeoutMs = 5000;

/* A path such as "file:x" is a file name here, never a URI with options. */
std::string plainFileName(const std::string &path)
{
    return path.compare(0, 5, "file:") == 0 ? "./" + path : path;
}

bool open(const std::string &path, int flags, Database &db, std::string &error)
{
    sqlite3 *handle = nullptr;
    /* A connection is only ever used by the thread that opened it: without its mutex,
     * reading a row's columns takes no lock per column. */
    int rc = sqlite3_open_v2(plainFileName(path).c_str(), &handle, flags | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    db.reset(handle);
    if (rc != SQLITE_OK) {
        error = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        db.reset();
        return false;
    }
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    sqlite3_extended_result_codes(handle, 0);
    return true;
}

} // namespace

bool prepare(sqlite3 *db, const std::string &sql, Statement &statement, std::string &error)
{
    sqlite3_stmt *handle = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &handle, nullptr);
    statement.reset(handle);
    if (rc != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

Status openHubForQuery(const std::string &path, Database &db, std::string &error)
{
    if (path.empty()) {
        error = "no hub file is set";
        return kUnreachable;
    }
    if (!open(path, SQLITE_OPEN_READONLY, db, error))
        return kUnreachable;
    /* Reading the schema proves that the file is a database we can read. */
    int rc = sqlite3_exec(db.get(), "PRAGMA schema_version", nullptr, nullptr, nullptr);
    /* A query reads the table once, in order: a small page cache serves it as well as a
     * large one and keeps the pages it touches few. */
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db.get(), "PRAGMA cache_size = -256", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        error = sqlite3_errmsg(db.get());
        db.reset();
        return kUnreachable;
    }
    return kOk;
}

bool openHubForUpdate(const std::string &path, bool create, Database &db, std::string &error)
{
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (!open(path, flags, db, error))
        return false;
    if (sqlite3_exec(db.get(), "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db.get());
        db.reset();
        return false;
    }
    return true;
}

Status runQuery(Connection &connection, const Query &query, std::string &answer,
                std::string &error)
{
    SqlStatement sql = toSql(query);
    sqlite3 *db = connection.database();
    sqlite3_stmt *statement = connection.statement(sql.sql, error);
    if (!statement)
        return kHubFailure;
    StatementReset done(statement);
    for (std::size_t i = 0; i < sql.parameters.size(); ++i) {
        const std::string &value = sql.parameters[i];
        if (sqlite3_bind_text(statement, static_cast<int>(i + 1), value.data(),
                              static_cast<int>(value.size()), SQLITE_STATIC) != SQLITE_OK) {
            error = sqlite3_errmsg(db);
            return kHubFailure;
        }
    }

    std::vector<const char *> names;
    for (int column : query.columns)
        names.push_back(query.table->columns[column]);
    const int columns = static_cast<int>(names.size());

    /* Rows are stepped by rowid and ordered by the first column as the answer is built. */
    OrderedAnswerBuilder builder(names.data(), names.size());
    std::vector<const unsigned char *> values(names.size());
    std::vector<std::size_t> lengths(names.size());
    static const unsigned char kEmpty[] = "";
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const unsigned char *text = sqlite3_column_text(statement, c);
            lengths[c] = text ? static_cast<std::size_t>(sqlite3_column_bytes(statement, c)) : 0;
            values[c] = text ? text : kEmpty;
        }
        builder.addRow(values.data(), lengths.data());
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        return kHubFailure;
    }
    builder.finish(answer);
    return kOk;
}

bool isUserAuthorized(Connection &connection, const std::string &hubPath, const std::string &user)
{
    std::string error;
    if (user.empty() || connection.open(hubPath, error) != kOk)
        return false;
    sqlite3_stmt *statement = connection.statement(
        "SELECT 1 FROM \"AUTHUSERS\" WHERE \"USERNAME\" = ?1 COLLATE BINARY LIMIT 1", error);
    if (!statement)
        return false;
    StatementReset done(statement);
    if (sqlite3_bind_text(statement, 1, user.data(), static_cast<int>(user.size()),
                          SQLITE_STATIC) != SQLITE_OK)
        return false;
    return sqlite3_step(statement) == SQLITE_ROW;
}

} // namespace hub
