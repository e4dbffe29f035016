#include "platform/hub/sqlite/sqlitewriter.h"

#include "platform/hub/sqlite/sqliteorderindex.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_set>
#include <utility>

namespace hub::sqlite
{

namespace
{

std::string quoted(const char *name)
{
    return std::string("\"") + name + "\"";
}

std::string createTableSql(const TableInfo &table)
{
    std::string sql = "CREATE TABLE IF NOT EXISTS " + quoted(table.fileName) + " (";
    for (std::size_t i = 0; i < table.columnCount; ++i)
        sql.append(i ? ", " : "")
            .append(quoted(table.columns[i]))
            .append(" TEXT NOT NULL DEFAULT ''");
    return sql.append(")");
}

/* The unique index that makes the first column of `table` its key (HubWriter::kUpdate). */
std::string keyIndexName(const TableInfo &table)
{
    return std::string(table.fileName) + "_KEY";
}

/* INSERT INTO "T" ("A", "B") VALUES (?1, ?2); with kSkip, SELECT ?1, ?2 WHERE NOT EXISTS a
 * row of those values. */
std::string insertSql(const TableInfo &table, const std::vector<int> &columns,
                      HubWriter::Duplicates duplicates)
{
    std::string names, values, sameRow;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string name = quoted(table.columns[columns[i]]);
        const std::string parameter = "?" + std::to_string(i + 1);
        names.append(i ? ", " : "").append(name);
        values.append(i ? ", " : "").append(parameter);
        sameRow.append(i ? " AND " : "").append(name + " = " + parameter + " COLLATE BINARY");
    }
    const std::string target = quoted(table.fileName);
    const std::string sql = "INSERT INTO " + target + " (" + names + ")";
    if (duplicates == HubWriter::Duplicates::kSkip)
        return sql + " SELECT " + values + " WHERE NOT EXISTS (SELECT 1 FROM " + target +
               " WHERE " + sameRow + ")";
    return sql + " VALUES (" + values + ")";
}

/* UPDATE "T" SET "A" = ?1, "B" = ?2 WHERE rowid = ?3: the columns of one row found by its key. */
std::string updateSql(const TableInfo &table, const std::vector<int> &columns)
{
    std::string sql = "UPDATE " + quoted(table.fileName) + " SET ";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql.append(i ? ", " : "")
            .append(quoted(table.columns[columns[i]]) + " = ?" + std::to_string(i + 1));
    return sql + " WHERE rowid = ?" + std::to_string(columns.size() + 1);
}

/* The rowid of the row that holds key ?1 (the unique index of the key answers it). */
std::string lookupSql(const TableInfo &table)
{
    return "SELECT rowid FROM " + quoted(table.fileName) + " WHERE " + quoted(table.columns[0]) +
           " = ?1 COLLATE BINARY";
}

hx::Status bindAll(sqlite3 *db, sqlite3_stmt *statement, const std::string *values,
                   std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!bindText(statement, static_cast<int>(i + 1), values[i]))
            return writeFailure(db);
    return hx::Status();
}

/* kInsert and kSkip: every row one statement. */
class Inserter : public RowInserter
{
public:
    Inserter(sqlite3 *db, Statement statement, std::size_t columns)
        : db_(db), statement_(std::move(statement)), columns_(columns)
    {
    }

    hx::Status insert(const std::string *values) override
    {
        StatementReset done(statement_.get());
        if (hx::Status status = bindAll(db_, statement_.get(), values, columns_); !status.ok())
            return status;
        if (sqlite3_step(statement_.get()) != SQLITE_DONE)
            return writeFailure(db_);
        report_.added += static_cast<std::size_t>(sqlite3_changes(db_));
        return hx::Status();
    }

    hx::Status finish(std::size_t, Report &report) override
    {
        report = report_;
        return hx::Status();
    }

private:
    sqlite3 *db_;
    Statement statement_;
    std::size_t columns_;
    Report report_;
};

/* The rows of the table, by rowid, that a batch has updated: a held row updated a second
 * time is a key the batch gives twice. Rowids up to kDenseRowids are kept a bit each. */
class UpdatedRows
{
public:
    explicit UpdatedRows(sqlite3_int64 lastRowid)
    {
        if (lastRowid > 0)
            dense_.resize(static_cast<std::size_t>(std::min(lastRowid, kDenseRowids)) + 1);
    }
    /* Marks `rowid`; false when it was marked before. */
    bool mark(sqlite3_int64 rowid)
    {
        if (rowid >= 0 && static_cast<std::size_t>(rowid) < dense_.size()) {
            if (dense_[static_cast<std::size_t>(rowid)])
                return false;
            dense_[static_cast<std::size_t>(rowid)] = true;
            return true;
        }
        return sparse_.insert(rowid).second;
    }

private:
    static constexpr sqlite3_int64 kDenseRowids = sqlite3_int64{1} << 26;
    std::vector<bool> dense_;
    std::unordered_set<sqlite3_int64> sparse_;
};

/* kUpdate and kUpdateOnly: the key looked up first, then the row added or updated by its
 * rowid, so that a refused row changes nothing. A key whose row is past `lastRowid` (the
 * largest rowid before the batch) was added by the batch; one whose held row the batch
 * updated already comes twice. */
class KeyedInserter : public RowInserter
{
public:
    struct Statements {
        Statement lookup, insert, update;
    };

    KeyedInserter(sqlite3 *db, Statements statements, std::size_t columns, int keyAt, bool mayAdd,
                  sqlite3_int64 lastRowid)
        : db_(db), statements_(std::move(statements)), columns_(columns), keyAt_(keyAt),
          mayAdd_(mayAdd), lastRowid_(lastRowid), updatedRows_(lastRowid)
    {
    }

    hx::Status insert(const std::string *values) override
    {
        sqlite3_int64 rowid = 0;
        bool held = false;
        if (hx::Status status = lookup(values[keyAt_], held, rowid); !status.ok())
            return status;
        if (!held) {
            if (!mayAdd_)
                return hx::Status(kUnknownKey, "the key [" + values[keyAt_] + "] is not held");
            if (hx::Status status = write(statements_.insert.get(), values, false, 0); !status.ok())
                return status;
            ++report_.added;
            return hx::Status();
        }
        if (rowid > lastRowid_ || !updatedRows_.mark(rowid))
            return hx::Status(kDuplicateKey, "the key [" + values[keyAt_] + "] comes twice");
        if (hx::Status status = write(statements_.update.get(), values, true, rowid); !status.ok())
            return status;
        ++report_.updated;
        return hx::Status();
    }

    hx::Status finish(std::size_t, Report &report) override
    {
        report = report_;
        return hx::Status();
    }

private:
    hx::Status lookup(const std::string &key, bool &held, sqlite3_int64 &rowid)
    {
        sqlite3_stmt *statement = statements_.lookup.get();
        StatementReset done(statement);
        if (!bindText(statement, 1, key))
            return writeFailure(db_);
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return writeFailure(db_);
        held = rc == SQLITE_ROW;
        rowid = held ? sqlite3_column_int64(statement, 0) : 0;
        return hx::Status();
    }

    hx::Status write(sqlite3_stmt *statement, const std::string *values, bool byRowid,
                     sqlite3_int64 rowid)
    {
        StatementReset done(statement);
        if (hx::Status status = bindAll(db_, statement, values, columns_); !status.ok())
            return status;
        if (byRowid &&
            sqlite3_bind_int64(statement, static_cast<int>(columns_ + 1), rowid) != SQLITE_OK)
            return writeFailure(db_);
        if (sqlite3_step(statement) != SQLITE_DONE)
            return writeFailure(db_);
        return hx::Status();
    }

    sqlite3 *db_;
    Statements statements_;
    std::size_t columns_;
    int keyAt_;
    bool mayAdd_;
    sqlite3_int64 lastRowid_;
    UpdatedRows updatedRows_;
    Report report_;
};

/* One row of `sql`'s answer on `db` as text, or a failure. */
hx::Status firstRow(sqlite3 *db, const std::string &sql, std::vector<std::string> &row)
{
    row.clear();
    Statement statement;
    if (hx::Status status = prepare(db, sql, kHubFailure, statement); !status.ok())
        return status;
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(statement.get()); ++c) {
            const unsigned char *text = sqlite3_column_text(statement.get(), c);
            row.emplace_back(text ? reinterpret_cast<const char *>(text) : "");
        }
    else if (rc != SQLITE_DONE)
        return writeFailure(db);
    return hx::Status();
}

/* How long one try to put the hub in write-ahead-log mode may keep new readers out, and how
 * long the writer then lets them in before it tries again: longer than the longest pause of
 * SQLite's busy wait (100 ms), so that every reader waiting then gets in. */
constexpr std::chrono::milliseconds kSwitchHold{500};
constexpr std::chrono::milliseconds kSwitchPause{150};

/* A busy handler that waits, a millisecond at a time, until the time point it is given. */
int waitUntil(void *until, int)
{
    if (std::chrono::steady_clock::now() >=
        *static_cast<std::chrono::steady_clock::time_point *>(until))
        return 0;
    sqlite3_sleep(1);
    return 1;
}

/* Puts the hub in write-ahead-log mode, so that readers see the last commit while the writer
 * works and a killed writer leaves nothing a reader must roll back. A file system without the
 * shared memory that the log needs keeps the rollback journal.
 *
 * The switch rewrites the file's header through the rollback journal, which needs the hub to
 * itself: while a connection waits for that it holds SQLite's PENDING lock, and no reader of
 * another process can begin until it lets go. Readers in one process share their lock, so
 * hxhubd's go on regardless and can keep the hub from ever being free for seconds; a writer
 * that kept waiting with the lock (SQLite's busy wait, up to kBusyWaitMs a try) kept every
 * reader that opens the hub itself out past its own wait, and that reader failed with
 * "database is locked". So each try holds it for kSwitchHold at most, then the writer lets the
 * readers in for kSwitchPause, until kBusyWaitMs have passed in all. */
hx::Status useWriteAheadLog(sqlite3 *db)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kBusyWaitMs);
    for (;;) {
        Clock::time_point holdUntil = std::min(Clock::now() + kSwitchHold, end);
        sqlite3_busy_handler(db, waitUntil, &holdUntil);
        const bool switched =
            sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) == SQLITE_OK;
        const bool busy = sqlite3_errcode(db) == SQLITE_BUSY;
        const hx::Status failed = switched ? hx::Status() : writeFailure(db);
        sqlite3_busy_timeout(db, kBusyWaitMs);
        if (switched || !busy || Clock::now() + kSwitchPause >= end)
            return failed;
        std::this_thread::sleep_for(kSwitchPause);
    }
}

} // namespace

hx::Status writeFailure(sqlite3 *db)
{
    const int code = sqlite3_errcode(db);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return hx::Status(kHubBusy, "another program is changing the hub (waited " +
                                        std::to_string(kBusyWaitMs / 1000) +
                                        " s for it to finish; try again when it is done)");
    if (code == SQLITE_CANTOPEN)
        return hx::Status(kHubFailure, std::string(sqlite3_errmsg(db)) +
                                           " (the journal beside the hub cannot be made: is "
                                           "its directory writable?)");
    return hx::Status(kHubFailure, sqlite3_errmsg(db));
}

hx::Status Writer::open(const std::string &path, bool create, std::unique_ptr<HubWriter> &writer)
{
    writer.reset();
    Database db;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (hx::Status status = openFile(path, flags, kUnreachable, db); !status.ok()) {
        if (db && sqlite3_errcode(db.get()) == SQLITE_BUSY)
            return writeFailure(db.get());
        return status;
    }
    if (sqlite3_db_readonly(db.get(), "main") == 1)
        return hx::Status(kHubFailure, "the hub file cannot be written (it is read-only for this "
                                       "user, or in a read-only place)");
    if (hx::Status status = useWriteAheadLog(db.get()); !status.ok())
        return status;
    writer.reset(new Writer(std::move(db)));
    return hx::Status();
}

Writer::~Writer()
{
    if (inTransaction_ && !sqlite3_get_autocommit(db_.get()))
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    /* Back to one file, unless a reader has the hub open: then the log stays, and the next
     * writer tries again. Not waiting for the readers: they may keep it open for long. */
    sqlite3_busy_timeout(db_.get(), 0);
    if (sqlite3_exec(db_.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) ==
        SQLITE_OK)
        return;
    /* The readers may all be gone by the time the connection closes: SQLite would then remove
     * the log and its index and leave the hub in write-ahead-log mode without them, which a
     * reader in a read-only place cannot open and one elsewhere has to make again. Kept, they
     * leave the hub as a reader finds it while hxhub writes (emptied, the log takes no room). */
    int keep = 1;
    sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    sqlite3_exec(db_.get(), "PRAGMA journal_size_limit = 0", nullptr, nullptr, nullptr);
}

hx::Status Writer::run(const char *sql)
{
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return writeFailure(db_.get());
    return hx::Status();
}

hx::Status Writer::begin()
{
    hx::Status status = run("BEGIN IMMEDIATE");
    inTransaction_ = status.ok();
    return status;
}

hx::Status Writer::commit()
{
    if (indexesDeferred_) {
        if (hx::Status status = sqlite::createIndexes(db_.get()); !status.ok())
            return status;
        indexesDeferred_ = false;
    }
    hx::Status status = run("COMMIT");
    if (status.ok())
        inTransaction_ = false;
    return status;
}

hx::Status Writer::createTable(const TableInfo &table)
{
    return run(createTableSql(table).c_str());
}

hx::Status Writer::prepareKey(const TableInfo &table, sqlite3_int64 &lastRowid)
{
    const std::string name = quoted(table.fileName), key = quoted(table.columns[0]);
    const std::string index = "CREATE UNIQUE INDEX IF NOT EXISTS " +
                              quoted(keyIndexName(table).c_str()) + " ON " + name + " (" + key +
                              " COLLATE BINARY)";
    if (sqlite3_exec(db_.get(), index.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (sqlite3_errcode(db_.get()) != SQLITE_CONSTRAINT)
            return writeFailure(db_.get());
        std::vector<std::string> twice;
        if (hx::Status status =
                firstRow(db_.get(),
                         "SELECT " + key + ", count(*) FROM " + name + " GROUP BY " + key +
                             " COLLATE BINARY HAVING count(*) > 1 LIMIT 1",
                         twice);
            !status.ok())
            return status;
        return hx::Status(kDuplicateKey, std::string(table.fileName) + " holds " +
                                             table.columns[0] + " [" +
                                             (twice.empty() ? "" : twice[0]) + "] in " +
                                             (twice.size() > 1 ? twice[1] : "several") + " rows");
    }
    /* The unique index holds the hub's order as well: the other one would only slow writes. */
    if (hx::Status status = dropOrderIndex(db_.get(), table); !status.ok())
        return status;
    Statement last;
    if (hx::Status status =
            prepare(db_.get(), "SELECT coalesce(max(rowid), 0) FROM " + name, kHubFailure, last);
        !status.ok())
        return status;
    if (sqlite3_step(last.get()) != SQLITE_ROW)
        return writeFailure(db_.get());
    lastRowid = sqlite3_column_int64(last.get(), 0);
    return hx::Status();
}

hx::Status Writer::deferIndexes(const TableInfo &table)
{
    std::vector<std::string> any;
    if (hx::Status status =
            firstRow(db_.get(), "SELECT 1 FROM " + quoted(table.fileName) + " LIMIT 1", any);
        !status.ok())
        return status;
    if (!any.empty())
        return hx::Status();
    for (const IndexInfo &index : hubIndexes()) {
        if (index.table != &table)
            continue;
        const std::string drop = "DROP INDEX IF EXISTS " + quoted(index.name);
        if (hx::Status status = run(drop.c_str()); !status.ok())
            return status;
        indexesDeferred_ = true;
    }
    return hx::Status();
}

hx::Status Writer::prepareInserts(const TableInfo &table, const std::vector<int> &columns,
                                  Duplicates duplicates, std::unique_ptr<RowInserter> &inserter)
{
    inserter.reset();
    if (inTransaction_)
        if (hx::Status status = deferIndexes(table); !status.ok())
            return status;
    int keyAt = -1;
    sqlite3_int64 lastRowid = 0;
    if (duplicates == Duplicates::kUpdate || duplicates == Duplicates::kUpdateOnly) {
        const auto key = std::find(columns.begin(), columns.end(), 0);
        if (key == columns.end())
            return hx::Status(kBadArgument, std::string("the key ") + table.columns[0] +
                                                " is not among the columns");
        keyAt = static_cast<int>(key - columns.begin());
        if (hx::Status status = prepareKey(table, lastRowid); !status.ok())
            return status;
    }
    if (keyAt < 0) {
        Statement statement;
        if (hx::Status status =
                prepare(db_.get(), insertSql(table, columns, duplicates), kHubFailure, statement);
            !status.ok())
            return status;
        inserter.reset(new Inserter(db_.get(), std::move(statement), columns.size()));
        return hx::Status();
    }
    KeyedInserter::Statements statements;
    for (const auto &[sql, statement] :
         {std::pair{lookupSql(table), &statements.lookup},
          std::pair{insertSql(table, columns, Duplicates::kInsert), &statements.insert},
          std::pair{updateSql(table, columns), &statements.update}})
        if (hx::Status status = prepare(db_.get(), sql, kHubFailure, *statement); !status.ok())
            return status;
    inserter.reset(new KeyedInserter(db_.get(), std::move(statements), columns.size(), keyAt,
                                     duplicates == Duplicates::kUpdate, lastRowid));
    return hx::Status();
}

hx::Status Writer::deleteRows(const TableInfo &table, int column, const std::string &value,
                              std::size_t &deleted)
{
    deleted = 0;
    std::string sql = "DELETE FROM ";
    appendName(sql, table.fileName);
    sql.append(" WHERE ");
    appendName(sql, table.columns[column]);
    sql.append(" = ?1 COLLATE BINARY");
    Statement statement;
    if (hx::Status status = prepare(db_.get(), sql, kHubFailure, statement); !status.ok())
        return status;
    if (!bindText(statement.get(), 1, value) || sqlite3_step(statement.get()) != SQLITE_DONE)
        return writeFailure(db_.get());
    deleted = static_cast<std::size_t>(sqlite3_changes(db_.get()));
    return hx::Status();
}

} // namespace hub::sqlite
