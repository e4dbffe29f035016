/*
 * Streams rows into the hub's tables within one transaction. prepareInserts() merges what the
 * previous inserter staged, then starts a new Staging, whose open COPY takes rows until merge()
 * ends it and runs one INSERT ... SELECT. An open COPY lets the connection run no other statement,
 * so commit(), createTable() and prepareInserts() each merge first. begin() must come before
 * prepareInserts(): outside a transaction, ON COMMIT DROP would remove the staging table as soon
 * as it was made.
 */
#include "platform/hub/postgres/pgwriter.h"

#include "platform/hub/postgres/pgschema.h"

#include <cstdint>
#include <limits>

namespace hub::postgres
{

namespace
{

/* What is sent to the server at once while rows are staged. */
constexpr std::size_t kCopyChunk = 256 * 1024;

/* The staging table's own column: the order in which its rows came. */
constexpr const char kStageColumn[] = "HXSTAGE";

/* The header of COPY's binary format: its signature, no flags, no extension. */
const char kCopyHeader[] = "PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0";
// The literal's closing NUL is not part of the header. What remains is 19 bytes: 11 of signature,
// 4 of flags, 4 of extension length.
constexpr std::size_t kCopyHeaderSize = sizeof kCopyHeader - 1;

// Writes the low `bytes` bytes of `value`, highest first, as COPY's binary format stores integers:
// 258 in 2 bytes gives 01 02.
void appendBigEndian(std::string &out, std::uint64_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

/* "A", "B", ... with `prefix` before each name; `from` the indexes of the names. */
std::string nameList(const TableInfo &table, const std::vector<int> &columns,
                     const char *prefix = "")
{
    std::string list;
    for (std::size_t i = 0; i < columns.size(); ++i)
        list.append(i ? ", " : "").append(prefix).append(quoted(table.columns[columns[i]]));
    return list;
}

std::vector<int> everyColumn(const TableInfo &table)
{
    std::vector<int> all;
    for (std::size_t i = 0; i < table.columnCount; ++i)
        all.push_back(static_cast<int>(i));
    return all;
}

} // namespace

// One staging table and its COPY: start() once, add() per row, finish() once. copying_ is true
// only between a successful start() and finish(), and the other two test it. The connection and
// the table description are held by reference and must outlive the use of this object; the column
// list is copied.
class Writer::Staging
{
public:
    Staging(Connection &db, const TableInfo &table, const std::vector<int> &columns,
            Duplicates duplicates, std::string name)
        : db_(db), table_(table), columns_(columns), duplicates_(duplicates), name_(std::move(name))
    {
    }

    /* Makes the staging table (dropped when the transaction ends) and starts the COPY. */
    hx::Status start()
    {
        std::string create = "CREATE TEMPORARY TABLE " + quoted(name_.c_str()) + " (" +
                             quoted(kStageColumn) + " bigint NOT NULL";
        // The staging table has all the target's columns, not just the given ones, so that the
        // merge can select whole rows.
        for (std::size_t i = 0; i < table_.columnCount; ++i)
            create.append(", ")
                .append(quoted(table_.columns[i]))
                .append(" bytea NOT NULL DEFAULT ''");
        create.append(") ON COMMIT DROP");
        if (hx::Status status = db_.run(create); !status.ok())
            return status;
        Result copying;
        // Columns not given are left out of the COPY and take their default. With no given columns
        // only the row number is sent, hence the conditional comma.
        if (hx::Status status =
                db_.run("COPY " + quoted(name_.c_str()) + " (" + quoted(kStageColumn) +
                            (columns_.empty() ? "" : ", ") + nameList(table_, columns_) +
                            ") FROM STDIN (FORMAT binary)",
                        PGRES_COPY_IN, copying);
            !status.ok())
            return status;
        copying_ = true;
        buffer_.assign(kCopyHeader, kCopyHeaderSize);
        return hx::Status();
    }

    // Appends one row to the buffer; `values` must hold one string for each given column, in the
    // order of columns_.
    hx::Status add(const std::string *values)
    {
        if (!copying_)
            return hx::Status(kHubFailure, "the rows of this inserter were merged already");
        // A row is its field count, then a 4-byte length and the bytes of each field. With two
        // given columns it begins 00 03, for the row number and the two values.
        appendBigEndian(buffer_, 1 + columns_.size(), 2);
        appendBigEndian(buffer_, 8, 4);
        // Incremented before it is written, so the first row is 1. The merge relies on this number
        // for order and for choosing among duplicates.
        appendBigEndian(buffer_, ++rows_, 8);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            // The format's length field is a signed 32-bit integer, in which -1 stands for NULL.
            if (values[i].size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
                return hx::Status(kHubFailure, "a value longer than 2 GiB");
            appendBigEndian(buffer_, values[i].size(), 4);
            buffer_.append(values[i]);
        }
        return buffer_.size() >= kCopyChunk ? send() : hx::Status();
    }

    /* Ends the COPY and merges the staged rows into the table. */
    hx::Status finish()
    {
        if (!copying_)
            return hx::Status();
        // Cleared before any step that can fail, so that a second finish() does nothing and a late
        // add() is refused even if the merge failed.
        copying_ = false;
        appendBigEndian(buffer_, 0xFFFF, 2); /* the trailer: a field count of -1 */
        if (hx::Status status = send(); !status.ok())
            return status;
        const LibPq &pq = db_.pq();
        if (pq.PQputCopyEnd(db_.get(), nullptr) != 1)
            return hx::Status(kHubFailure, db_.lastError());
        hx::Status copied;
        // The results must be read until there are none left, or the connection would not take the
        // next statement. The first failure is the one reported.
        while (PGresult *next = pq.PQgetResult(db_.get())) {
            const Result result(pq, next);
            if (result.status() != PGRES_COMMAND_OK && copied.ok())
                copied = db_.failure(result, kHubFailure);
        }
        if (!copied.ok())
            return copied;
        if (hx::Status status = db_.run(mergeSql()); !status.ok())
            return hx::Status(status.code(), std::string("cannot merge the rows into ") +
                                                 table_.fileName + ": " + status.message());
        return hx::Status();
    }

private:
    hx::Status send()
    {
        if (db_.pq().PQputCopyData(db_.get(), buffer_.data(), static_cast<int>(buffer_.size())) !=
            1)
            return hx::Status(kHubFailure, db_.lastError());
        buffer_.clear();
        return hx::Status();
    }

    // Builds the statement for the inserter's Duplicates rule. The outermost ORDER BY is essential
    // in each case, because new rows are numbered as they are inserted.
    std::string mergeSql() const
    {
        const std::string table = quoted(table_.fileName), staged = quoted(name_.c_str());
        const std::string stage = quoted(kStageColumn);
        const std::string all = nameList(table_, everyColumn(table_));
        const std::string insert = "INSERT INTO " + table + " (" + all + ") SELECT " + all;
        switch (duplicates_) {
        case Duplicates::kInsert: return insert + " FROM " + staged + " ORDER BY " + stage;
        case Duplicates::kSkip: {
            const std::string given = nameList(table_, columns_);
            // Starting with `WHERE true` lets each given column add its test in the same form, as
            // one more AND.
            std::string held = "SELECT 1 FROM " + table + " held WHERE true";
            for (int column : columns_) {
                const std::string name = quoted(table_.columns[column]);
                held.append(" AND held.").append(name).append(" = s.").append(name);
            }
            // DISTINCT ON keeps the first row of each group in its own ORDER BY, here the one
            // staged earliest: of rows 1 (a), 2 (b), 3 (a), rows 1 and 2 remain. NOT EXISTS then
            // drops those that the table holds already, and the outer ORDER BY restores the order
            // of arrival.
            return insert + " FROM (SELECT DISTINCT ON (" + given + ") * FROM " + staged +
                   " ORDER BY " + given + ", " + stage + ") s WHERE NOT EXISTS (" + held +
                   ") ORDER BY " + stage;
        }
        case Duplicates::kUpdate:
        default: {
            // prepareInserts() has refused a table without a key, so keyColumn() is a valid index
            // here.
            const std::string key = quoted(table_.columns[keyColumn(table_)]);
            std::string update;
            // Only given columns are overwritten. The others hold just their default in the
            // staging table, and copying that would wipe the held row's values.
            for (int column : columns_) {
                if (column == keyColumn(table_))
                    continue;
                const std::string name = quoted(table_.columns[column]);
                update.append(update.empty() ? "" : ", ").append(name + " = EXCLUDED." + name);
            }
            // DESC makes DISTINCT ON keep the last row of each key, while the window's min()
            // remembers where the key first came. With rows 1 (k), 2 (m), 3 (k), k takes the
            // values of row 3 but is still inserted before m. Keys must be unique by then, as ON
            // CONFLICT DO UPDATE fails if it meets one row twice. When only the key is given there
            // is nothing to set, and held rows stay as they are.
            return insert + " FROM (SELECT DISTINCT ON (" + key + ") *, min(" + stage +
                   ") OVER (PARTITION BY " + key + ") AS first FROM " + staged + " ORDER BY " +
                   key + ", " + stage + " DESC) s ORDER BY first ON CONFLICT (" + key + ") DO " +
                   (update.empty() ? "NOTHING" : "UPDATE SET " + update);
        }
        }
    }

    Connection &db_;
    const TableInfo &table_;
    const std::vector<int> columns_;
    const Duplicates duplicates_;
    const std::string name_;
    std::string buffer_;
    std::uint64_t rows_ = 0;
    bool copying_ = false;
};

namespace
{

// Shares ownership of the Staging, which thus survives the writer's merge, so that a late insert()
// gets the error from add().
class Inserter : public RowInserter
{
public:
    explicit Inserter(std::shared_ptr<Writer::Staging> staging) : staging_(std::move(staging)) {}
    hx::Status insert(const std::string *values) override { return staging_->add(values); }

private:
    std::shared_ptr<Writer::Staging> staging_;
};

} // namespace

Writer::Writer(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

Writer::~Writer() = default; /* closing the connection undoes what was not committed */

hx::Status Writer::open(const std::string &location, std::unique_ptr<HubWriter> &writer)
{
    writer.reset();
    std::unique_ptr<Connection> connection;
    if (hx::Status status = Connection::open(location, Connection::Use::kWrite, connection);
        !status.ok())
        return status;
    // The constructor is private, so std::make_unique could not call it.
    writer.reset(new Writer(std::move(connection)));
    return hx::Status();
}

// Moving staging_ out first leaves nothing staged whatever finish() returns, so a failed merge is
// not tried again.
hx::Status Writer::merge()
{
    if (!staging_)
        return hx::Status();
    std::shared_ptr<Staging> staging = std::move(staging_);
    return staging->finish();
}

hx::Status Writer::begin()
{
    return connection_->run("BEGIN");
}

hx::Status Writer::commit()
{
    if (hx::Status status = merge(); !status.ok())
        return status;
    return connection_->run("COMMIT");
}

hx::Status Writer::createTable(const TableInfo &table)
{
    if (hx::Status status = merge(); !status.ok())
        return status;
    for (const std::string &sql : createTableSql(table))
        if (hx::Status status = connection_->run(sql); !status.ok())
            return status;
    return hx::Status();
}

hx::Status Writer::prepareInserts(const TableInfo &table, const std::vector<int> &columns,
                                  Duplicates duplicates, std::unique_ptr<RowInserter> &inserter)
{
    inserter.reset();
    // This ends the previous inserter: its rows are merged and its further inserts are refused.
    if (hx::Status status = merge(); !status.ok())
        return status;
    if (duplicates == Duplicates::kUpdate && keyColumn(table) < 0)
        return hx::Status(kHubFailure, std::string("the table ") + table.fileName +
                                           " has no key to update its rows by");
    // Earlier staging tables exist until the transaction ends, so each needs its own name:
    // hx_staging_1, then hx_staging_2.
    auto staging = std::make_shared<Staging>(*connection_, table, columns, duplicates,
                                             "hx_staging_" + std::to_string(++stagings_));
    if (hx::Status status = staging->start(); !status.ok())
        return status;
    // Kept only once the COPY is open, so that a failed start() leaves merge() nothing to finish.
    staging_ = staging;
    inserter.reset(new Inserter(std::move(staging)));
    return hx::Status();
}

} // namespace hub::postgres
