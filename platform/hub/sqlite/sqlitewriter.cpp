#include "platform/hub/sqlite/sqlitewriter.h"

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
    std::string sql = "INSERT INTO " + quoted(table.fileName) + " (" + names + ")";
    if (duplicates == HubWriter::Duplicates::kInsert)
        return sql + " VALUES (" + values + ")";
    return sql + " SELECT " + values + " WHERE NOT EXISTS (SELECT 1 FROM " +
           quoted(table.fileName) + " WHERE " + sameRow + ")";
}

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
        for (std::size_t i = 0; i < columns_; ++i)
            if (!bindText(statement_.get(), static_cast<int>(i + 1), values[i]))
                return hx::Status(kHubFailure, sqlite3_errmsg(db_));
        if (sqlite3_step(statement_.get()) != SQLITE_DONE)
            return hx::Status(kHubFailure, sqlite3_errmsg(db_));
        return hx::Status();
    }

private:
    sqlite3 *db_;
    Statement statement_;
    std::size_t columns_;
};

} // namespace

hx::Status Writer::open(const std::string &path, bool create, std::unique_ptr<HubWriter> &writer)
{
    writer.reset();
    Database db;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (hx::Status status = openFile(path, flags, kUnreachable, db); !status.ok())
        return status;
    writer.reset(new Writer(std::move(db)));
    return hx::Status();
}

Writer::~Writer()
{
    if (inTransaction_)
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

hx::Status Writer::run(const char *sql)
{
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return hx::Status(kHubFailure, sqlite3_errmsg(db_.get()));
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
    hx::Status status = run("COMMIT");
    if (status.ok())
        inTransaction_ = false;
    return status;
}

hx::Status Writer::createTable(const TableInfo &table)
{
    return run(createTableSql(table).c_str());
}

hx::Status Writer::prepareInserts(const TableInfo &table, const std::vector<int> &columns,
                                  Duplicates duplicates, std::unique_ptr<RowInserter> &inserter)
{
    inserter.reset();
    Statement statement;
    if (hx::Status status =
            prepare(db_.get(), insertSql(table, columns, duplicates), kHubFailure, statement);
        !status.ok())
        return status;
    inserter.reset(new Inserter(db_.get(), std::move(statement), columns.size()));
    return hx::Status();
}

} // namespace hub::sqlite
