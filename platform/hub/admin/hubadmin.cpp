#include "platform/hub/admin/hubadmin.h"

#include "platform/hub/sqlite/hubdatabase.h"
#include "platform/hub/core/hubschema.h"

#include <csv.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace hub {

namespace {

/* A transaction that rolls back unless committed. */
class Transaction {
public:
    explicit Transaction(sqlite3 *db) : db_(db) {}
    ~Transaction()
    {
        if (open_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool begin(std::string &error) { return run("BEGIN IMMEDIATE", error) && (open_ = true); }
    bool commit(std::string &error)
    {
        if (!run("COMMIT", error))
            return false;
        open_ = false;
        return true;
    }

private:
    bool run(const char *sql, std::string &error)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        error = sqlite3_errmsg(db_);
        return false;
    }
    sqlite3 *db_;
    bool open_ = false;
};

std::string createTableSql(const TableInfo &table)
{
    std::string sql = "CREATE TABLE IF NOT EXISTS \"";
    sql.append(table.fileName).append("\" (");
    for (std::size_t i = 0; i < table.columnCount; ++i) {
        if (i)
            sql.append(", ");
        sql.append("\"").append(table.columns[i]).append("\" TEXT NOT NULL DEFAULT ''");
    }
    return sql.append(")");
}

bool openExisting(const std::string &path, Database &db, std::string &error)
{
    if (openHubForUpdate(path, false, db, error))
        return true;
    error = "cannot open hub " + path + ": " + error + " (make one with: hxhub create " + path + ")";
    return false;
}

bool bindText(sqlite3_stmt *statement, int index, const std::string &text)
{
    return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_STATIC) == SQLITE_OK;
}

/* Collects CSV records and inserts each one as soon as it is complete. */
class SystemImporter {
public:
    SystemImporter(sqlite3 *db, const std::string &csvName) : db_(db), csvName_(csvName) {}

    static void onField(void *field, std::size_t length, void *self)
    {
        static_cast<SystemImporter *>(self)->record_.emplace_back(static_cast<char *>(field),
                                                                   length);
    }
    static void onRecordEnd(int, void *self) { static_cast<SystemImporter *>(self)->endRecord(); }

    bool failed() const { return !error_.empty(); }
    const std::string &error() const { return error_; }
    std::size_t records() const { return records_; }
    std::size_t imported() const { return imported_; }
    bool sawHeader() const { return !header_.empty(); }

private:
    void endRecord()
    {
        ++records_;
        std::vector<std::string> record;
        record.swap(record_);
        if (failed())
            return;
        if (records_ == 1)
            readHeader(record);
        else
            insert(record);
    }

    void readHeader(const std::vector<std::string> &names)
    {
        const TableInfo &table = managedSystemsTable();
        std::set<std::string> seen;
        std::string sql = "INSERT INTO \"INODESTS\" (";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (findColumn(table, names[i]) < 0)
                return fail("the header names [" + names[i] +
                            "], which is not a column of INODESTS");
            if (!seen.insert(names[i]).second)
                return fail("the header names [" + names[i] + "] twice");
            sql.append(i ? ", \"" : "\"").append(names[i]).append("\"");
        }
        sql.append(") VALUES (");
        for (std::size_t i = 0; i < names.size(); ++i)
            sql.append(i ? ", ?" : "?").append(std::to_string(i + 1));
        sql.append(")");
        std::string error;
        if (!prepare(db_, sql, insert_, error))
            return fail("cannot insert into INODESTS: " + error);
        header_ = names;
    }

    void insert(const std::vector<std::string> &fields)
    {
        if (fields.size() != header_.size())
            return fail("record " + std::to_string(records_) + " has " +
                        std::to_string(fields.size()) + " fields, the header has " +
                        std::to_string(header_.size()));
        sqlite3_stmt *statement = insert_.get();
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!bindText(statement, static_cast<int>(i + 1), fields[i]))
                return fail(sqlite3_errmsg(db_));
        int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE)
            return fail("record " + std::to_string(records_) + ": " + sqlite3_errmsg(db_));
        ++imported_;
    }

    void fail(const std::string &why)
    {
        if (error_.empty())
            error_ = csvName_ + ": " + why;
    }

    sqlite3 *db_;
    const std::string &csvName_;
    std::vector<std::string> record_;
    std::vector<std::string> header_;
    Statement insert_;
    std::size_t records_ = 0;
    std::size_t imported_ = 0;
    std::string error_;
};

int noSpace(unsigned char) { return 0; }

struct CsvParser {
    csv_parser parser;
    bool ready;
    CsvParser() { ready = csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) == 0; }
    ~CsvParser()
    {
        if (ready)
            csv_free(&parser);
    }
};

} // namespace

bool createHub(const std::string &path, std::string &error)
{
    Database db;
    if (!openHubForUpdate(path, true, db, error)) {
        error = "cannot create hub " + path + ": " + error;
        return false;
    }
    Transaction transaction(db.get());
    if (!transaction.begin(error))
        return false;
    for (const TableInfo *table :
         {&managedSystemsTable(), &deploymentTable(), &authorizedUsersTable()}) {
        if (sqlite3_exec(db.get(), createTableSql(*table).c_str(), nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
            error = "cannot create table " + std::string(table->fileName) + " in " + path + ": " +
                    sqlite3_errmsg(db.get());
            return false;
        }
    }
    return transaction.commit(error);
}

bool importManagedSystems(const std::string &path, std::FILE *csv, const std::string &csvName,
                          std::size_t *imported, std::string &error)
{
    if (imported)
        *imported = 0;
    Database db;
    if (!openExisting(path, db, error))
        return false;
    Transaction transaction(db.get());
    if (!transaction.begin(error))
        return false;

    CsvParser csvParser;
    if (!csvParser.ready) {
        error = "out of memory";
        return false;
    }
    csv_set_space_func(&csvParser.parser, noSpace);
    SystemImporter importer(db.get(), csvName);
    auto malformed = [&]() {
        error = csvName + ": malformed CSV after record " + std::to_string(importer.records()) +
                ": " + csv_strerror(csv_error(&csvParser.parser));
        return false;
    };

    char block[1 << 16];
    bool first = true;
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, csv)) > 0) {
        const char *data = block;
        if (first && got >= 3 && std::memcmp(block, "\xEF\xBB\xBF", 3) == 0) {
            data += 3; /* a UTF-8 byte order mark */
            got -= 3;
        }
        first = false;
        if (csv_parse(&csvParser.parser, data, got, SystemImporter::onField,
                      SystemImporter::onRecordEnd, &importer) != got) {
            return malformed();
        }
        if (importer.failed())
            break;
    }
    if (std::ferror(csv)) {
        error = csvName + ": " + std::strerror(errno);
        return false;
    }
    if (!importer.failed() &&
        csv_fini(&csvParser.parser, SystemImporter::onField, SystemImporter::onRecordEnd,
                 &importer) != 0) {
        return malformed();
    }
    if (importer.failed()) {
        error = importer.error();
        return false;
    }
    if (!importer.sawHeader()) {
        error = csvName + ": no header row";
        return false;
    }
    if (!transaction.commit(error))
        return false;
    if (imported)
        *imported = importer.imported();
    return true;
}

bool authorizeUsers(const std::string &path, const std::vector<std::string> &users,
                    std::string &error)
{
    Database db;
    if (!openExisting(path, db, error))
        return false;
    Transaction transaction(db.get());
    if (!transaction.begin(error))
        return false;
    Statement insert;
    if (!prepare(db.get(),
                 "INSERT INTO \"AUTHUSERS\" (\"USERNAME\") SELECT ?1 WHERE NOT EXISTS "
                 "(SELECT 1 FROM \"AUTHUSERS\" WHERE \"USERNAME\" = ?1 COLLATE BINARY)",
                 insert, error)) {
        error = "cannot authorise users in " + path + ": " + error;
        return false;
    }
    for (const std::string &user : users) {
        if (user.empty()) {
            error = "an empty user name cannot be authorised";
            return false;
        }
        int rc = bindText(insert.get(), 1, user) ? sqlite3_step(insert.get()) : SQLITE_ERROR;
        sqlite3_reset(insert.get());
        if (rc != SQLITE_DONE) {
            error = "cannot authorise " + user + " in " + path + ": " + sqlite3_errmsg(db.get());
            return false;
        }
    }
    return transaction.commit(error);
}

} // namespace hub
