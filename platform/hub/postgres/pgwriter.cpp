/*
 * Streams rows into a temporary PostgreSQL table as binary COPY data, then moves them into the
 * real table with one statement. The writer shares each batch's Staging with the inserter it hands
 * out: insert() encodes rows into a buffer, and finish() ends the COPY, checks keys and merges. An
 * open COPY keeps the connection from running other statements, so createTable, prepareInserts,
 * deleteRows and commit finish the open batch first. begin() must come before prepareInserts,
 * because the staging table lasts only as long as its transaction. The batch remembers its
 * outcome, so it is merged at most once, whichever side finishes it first.
 */
#include "platform/hub/postgres/pgwriter.h"

#include "platform/hub/postgres/pgschema.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
// The header holds zero bytes, so its length comes from the array, not from strlen: 20 bytes less
// the literal's own terminator gives 19, that is 11 of signature, 4 of flags and 4 of extension
// length.
constexpr std::size_t kCopyHeaderSize = sizeof kCopyHeader - 1;

// Appends the low `bytes` bytes of `value`, highest first, as COPY's binary format wants its
// integers; higher bits are dropped. With value 8 and bytes 4 it appends 00 00 00 08. `bytes` must
// be from 1 to 8.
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
    // The names follow the order of `columns`, not that of the table, so the COPY's column list
    // matches the order of the values that add() writes.
    for (std::size_t i = 0; i < columns.size(); ++i)
        list.append(i ? ", " : "").append(prefix).append(quoted(table.columns[columns[i]]));
    return list;
}

// The indexes of all the table's columns, in table order. The merge uses them to insert whole
// rows, including the columns the caller gave no values for.
std::vector<int> everyColumn(const TableInfo &table)
{
    std::vector<int> all;
    for (std::size_t i = 0; i < table.columnCount; ++i)
        all.push_back(static_cast<int>(i));
    return all;
}

} // namespace

// One batch of rows, from the COPY's start to the merge. start() comes first, then add() for each
// row, then finish(). It refers to the connection and the table without owning them, so both must
// outlive its use.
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
        // Every column of the table is staged, not just the given ones: a column left out of the
        // COPY takes the empty default, so the merge can select all of them.
        for (std::size_t i = 0; i < table_.columnCount; ++i)
            create.append(", ")
                .append(quoted(table_.columns[i]))
                .append(" bytea NOT NULL DEFAULT ''");
        create.append(") ON COMMIT DROP");
        if (hx::Status status = db_.run(create); !status.ok())
            return status;
        Result copying;
        if (hx::Status status =
                db_.run("COPY " + quoted(name_.c_str()) + " (" + quoted(kStageColumn) +
                            (columns_.empty() ? "" : ", ") + nameList(table_, columns_) +
                            ") FROM STDIN (FORMAT binary)",
                        PGRES_COPY_IN, copying);
            !status.ok())
            return status;
        // Set only once the server has accepted the COPY; until then add() refuses rows and
        // finish() has nothing to end.
        copying_ = true;
        buffer_.assign(kCopyHeader, kCopyHeaderSize);
        return hx::Status();
    }

    // Encodes one row as a COPY tuple: a 2-byte field count, then a 4-byte length and the bytes of
    // each field. `values` must hold one string for each of columns_, in that order. For the
    // values "ab" and "" on the first row it writes 00 03, the length 8 with the number 1, the
    // length 2 with "ab", and the length 0: an empty string is sent as empty, not as NULL.
    hx::Status add(const std::string *values)
    {
        if (!copying_)
            return hx::Status(kHubFailure, "the rows of this inserter were merged already");
        // One field more than the given columns, for the stage number.
        appendBigEndian(buffer_, 1 + columns_.size(), 2);
        appendBigEndian(buffer_, 8, 4);
        // Stage numbers start at 1, which leaves 0 free to mark the summary row in checkRows().
        appendBigEndian(buffer_, ++rows_, 8);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (values[i].size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
                return hx::Status(kHubFailure, "a value longer than 2 GiB");
            appendBigEndian(buffer_, values[i].size(), 4);
            buffer_.append(values[i]);
        }
        // The size is tested after a whole row, so a chunk can be larger than kCopyChunk; what
        // remains below it goes out with endCopy().
        return buffer_.size() >= kCopyChunk ? send() : hx::Status();
    }

    /* Ends the COPY, checks the staged rows against the rule and, when it refuses none,
     * merges them into the table; `report` tells of them, with the first `limit` refusals.
     * Once finished, a later call gives the same outcome: a batch with a refused row fails
     * every time, so that it is never committed. */
    hx::Status finish(std::size_t limit, RowInserter::Report &report)
    {
        if (copying_) {
            // Cleared before anything can fail, so the COPY is ended once, and later calls skip to
            // the kept report and outcome.
            copying_ = false;
            outcome_ = endCopy();
            if (outcome_.ok())
                outcome_ = checkRows(limit);
            if (outcome_.ok() && report_.refusedCount == 0)
                outcome_ = mergeRows();
            // The failure is kept for later calls, while this call returns Ok if the report lists
            // refusals, so that the caller reads them there. With a limit of 0, as Writer::merge()
            // passes, the list is empty and the failure itself is returned.
            if (outcome_.ok() && report_.refusedCount > 0) {
                report = report_;
                outcome_ = refusal();
                return report.refused.empty() ? outcome_ : hx::Status(); /* told in `report` */
            }
        }
        report = report_;
        return outcome_;
    }

private:
    // Sends the trailer with whatever is still buffered, then tells the server that the data is
    // complete. Errors the server found in the rows come out here, in the results of the COPY,
    // rather than in add().
    hx::Status endCopy()
    {
        appendBigEndian(buffer_, 0xFFFF, 2); /* the trailer: a field count of -1 */
        if (hx::Status status = send(); !status.ok())
            return status;
        const LibPq &pq = db_.pq();
        if (pq.PQputCopyEnd(db_.get(), nullptr) != 1)
            return hx::Status(kHubFailure, db_.lastError());
        hx::Status copied;
        // libpq accepts a new command only after PQgetResult has returned null, so the loop reads
        // on after a failure and keeps the first one.
        while (PGresult *next = pq.PQgetResult(db_.get())) {
            const Result result(pq, next);
            if (result.status() != PGRES_COMMAND_OK && copied.ok())
                copied = db_.failure(result, kHubFailure);
        }
        return copied;
    }

    // True for the rules that match rows by the table's key. For these checkRows() fills the
    // report's counts; for the others mergeRows() does.
    bool keyed() const
    {
        return duplicates_ == Duplicates::kUpdate || duplicates_ == Duplicates::kUpdateOnly;
    }

    /* The keyed rules' check, in one statement: a first row (stage 0) with the number of rows
     * whose key the table holds and the number refused, then the first `limit` refused rows
     * with the code of each (a key given twice, or one the table does not hold with
     * kUpdateOnly) and the key. Every value in binary: bigints, and the key's bytes. */
    hx::Status checkRows(std::size_t limit)
    {
        if (!keyed())
            return hx::Status();
        const std::string staged = quoted(name_.c_str()), stage = quoted(kStageColumn);
        const std::string key = quoted(table_.columns[keyColumn(table_)]);
        // Take staged keys A, B, A where the table holds only A. The row numbers n within each key
        // are 1, 1, 2. With kUpdate only row 3 is refused, as a duplicate. With kUpdateOnly row 2
        // is refused too, as unknown. A key not held counts as unknown there even when it is
        // repeated.
        const bool onlyHeld = duplicates_ == Duplicates::kUpdateOnly;
        const std::string sql =
            "WITH s AS (SELECT st." + stage + " AS stage, st." + key +
            " AS key, row_number() OVER (PARTITION BY st." + key + " ORDER BY st." + stage +
            ") AS n, EXISTS (SELECT 1 FROM " + quoted(table_.fileName) + " t WHERE t." + key +
            " = st." + key + ") AS held FROM " + staged +
            " st), refused AS (SELECT stage, key, CASE WHEN held THEN " +
            std::to_string(kDuplicateKey) + " ELSE " +
            std::to_string(onlyHeld ? kUnknownKey : kDuplicateKey) +
            " END::bigint AS code FROM s WHERE " +
            (onlyHeld ? "n > 1 AND held OR NOT held" : "n > 1") +
            ") (SELECT 0::bigint, (SELECT count(*) FROM s WHERE held), (SELECT count(*) FROM "
            "refused), 0::bigint, ''::bytea) UNION ALL (SELECT stage, 0, 0, code, key FROM "
            "refused ORDER BY stage LIMIT " +
            std::to_string(limit) + ")";
        const LibPq &pq = db_.pq();
        const Result result(
            pq, pq.PQexecParams(db_.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1));
        if (result.status() != PGRES_TUPLES_OK)
            return db_.failure(result, kHubFailure);
        // Reads a binary integer, highest byte first, from at most 8 bytes: 01 02 at the end gives
        // 258. The cast to unsigned char keeps bytes above 0x7F from being sign-extended into the
        // value.
        const auto number = [&](int row, int column) {
            std::uint64_t value = 0;
            const char *bytes = pq.PQgetvalue(result.get(), row, column);
            for (int i = 0; i < pq.PQgetlength(result.get(), row, column) && i < 8; ++i)
                value = value << 8 | static_cast<unsigned char>(bytes[i]);
            return value;
        };
        std::vector<RowInserter::Refusal> refused;
        for (int row = 0; row < pq.PQntuples(result.get()); ++row) {
            const std::uint64_t at = number(row, 0);
            // Staged rows are numbered from 1, so 0 can only be the summary row. It is recognised
            // by this value, not by its position in the result.
            if (at == 0) {
                report_.updated = number(row, 1);
                report_.refusedCount = number(row, 2);
                continue;
            }
            // Stage numbers count from 1 and Refusal::row from 0, hence the subtraction.
            refused.push_back(RowInserter::Refusal{
                static_cast<std::size_t>(at - 1),
                std::string(pq.PQgetvalue(result.get(), row, 4),
                            static_cast<std::size_t>(pq.PQgetlength(result.get(), row, 4))),
                static_cast<RequestCode>(number(row, 3))});
        }
        // SQL promises no order for the output of UNION ALL, so the refusals are sorted here;
        // refusal() relies on the front one being the earliest.
        std::sort(refused.begin(), refused.end(),
                  [](const RowInserter::Refusal &a, const RowInserter::Refusal &b) {
                      return a.row < b.row;
                  });
        report_.refused = std::move(refused);
        // `updated` counts staged rows, so it cannot exceed rows_: of 5 rows with 2 held, 3 are
        // added. With kUpdateOnly and no refusal every row is held, which leaves 0.
        report_.added = rows_ - report_.updated;
        return hx::Status();
    }

    /* The failure of a batch with refused rows, naming the first. */
    hx::Status refusal() const
    {
        // With a limit of 0 the refusals were counted but not listed, so only their number can be
        // told.
        if (report_.refused.empty())
            return hx::Status(kDuplicateKey, std::to_string(report_.refusedCount) +
                                                 " rows given break the rule of their inserter");
        const RowInserter::Refusal &first = report_.refused.front();
        return hx::Status(first.code, "row " + std::to_string(first.row + 1) + " of those given: " +
                                          (first.code == kUnknownKey
                                               ? "its key is not in " + std::string(table_.fileName)
                                               : "its key comes on an earlier row too"));
    }

    // Runs the merge statement and keeps the server's status code on failure, adding the table's
    // name to the message.
    hx::Status mergeRows()
    {
        Result merged;
        if (hx::Status status = db_.run(mergeSql(), PGRES_COMMAND_OK, merged); !status.ok())
            return hx::Status(status.code(), std::string("cannot merge the rows into ") +
                                                 table_.fileName + ": " + status.message());
        // For kInsert and kSkip the number of rows really inserted is known only from the
        // command's result; with kSkip it can be lower than rows_.
        if (!keyed())
            report_.added = std::strtoull(db_.pq().PQcmdTuples(merged.get()), nullptr, 10);
        return hx::Status();
    }

    // Hands the buffered bytes to libpq and empties the buffer. A result of 1 means that libpq
    // took the data, not that the server accepted the rows; that is learnt in endCopy().
    hx::Status send()
    {
        if (db_.pq().PQputCopyData(db_.get(), buffer_.data(), static_cast<int>(buffer_.size())) !=
            1)
            return hx::Status(kHubFailure, db_.lastError());
        buffer_.clear();
        return hx::Status();
    }

    // Builds the one statement that carries out the Duplicates rule. The inserts select in stage
    // order, so new rows go in as they were given.
    std::string mergeSql() const
    {
        const std::string table = quoted(table_.fileName), staged = quoted(name_.c_str());
        const std::string stage = quoted(kStageColumn);
        const std::string all = nameList(table_, everyColumn(table_));
        const std::string insert = "INSERT INTO " + table + " (" + all + ") SELECT " + all;
        switch (duplicates_) {
        case Duplicates::kInsert: return insert + " FROM " + staged + " ORDER BY " + stage;
        // Rows are compared on the given columns only. DISTINCT ON, sorted by those columns and
        // then by stage, keeps the earliest of equal rows, and NOT EXISTS drops those the table
        // holds. For rows a, b, a with b held, only the first a is inserted.
        case Duplicates::kSkip: {
            const std::string given = nameList(table_, columns_);
            // The `true` lets each column add its test with the same leading AND.
            std::string held = "SELECT 1 FROM " + table + " held WHERE true";
            for (int column : columns_) {
                const std::string name = quoted(table_.columns[column]);
                held.append(" AND held.").append(name).append(" = s.").append(name);
            }
            return insert + " FROM (SELECT DISTINCT ON (" + given + ") * FROM " + staged +
                   " ORDER BY " + given + ", " + stage + ") s WHERE NOT EXISTS (" + held +
                   ") ORDER BY " + stage;
        }
        case Duplicates::kUpdateOnly: {
            /* Every key is held and comes once (checkRows). */
            const std::string key = quoted(table_.columns[keyColumn(table_)]);
            std::string update;
            for (int column : columns_) {
                const std::string name = quoted(table_.columns[column]);
                update.append(update.empty() ? "" : ", ").append(name + " = s." + name);
            }
            // Only the given columns are set; the other columns keep what they hold, rather than
            // taking the empty defaults of the staging table.
            return "UPDATE " + table + " t SET " + update + " FROM " + staged + " s WHERE t." +
                   key + " = s." + key;
        }
        case Duplicates::kUpdate:
        default: {
            /* Every key comes once (checkRows): the held ones update their rows in place. When
             * the table holds none of them (a first import), a plain insert does the same
             * without a speculative insertion for each row: a fifth of the merge at 10^6 rows.
             * A key that another writer adds meanwhile then fails the import, which changes
             * nothing, instead of being updated. */
            if (report_.updated == 0)
                return insert + " FROM " + staged + " ORDER BY " + stage;
            const std::string key = quoted(table_.columns[keyColumn(table_)]);
            std::string update;
            for (int column : columns_) {
                // On a conflict the key is equal on both sides, so setting it would change
                // nothing.
                if (column == keyColumn(table_))
                    continue;
                const std::string name = quoted(table_.columns[column]);
                update.append(update.empty() ? "" : ", ").append(name + " = EXCLUDED." + name);
            }
            // PostgreSQL refuses an ON CONFLICT DO UPDATE that touches the same row twice, which
            // is why repeated keys must be refused beforehand. If the key is the only given column
            // there is nothing to set, and held rows are left as they are.
            return insert + " FROM " + staged + " ORDER BY " + stage + " ON CONFLICT (" + key +
                   ") DO " + (update.empty() ? "NOTHING" : "UPDATE SET " + update);
        }
        }
    }

    Connection &db_;
    const TableInfo &table_;
    // Indexes into the table's columns, in the order in which add() receives the values.
    const std::vector<int> columns_;
    const Duplicates duplicates_;
    const std::string name_;
    std::string buffer_;
    // The rows given so far, which is also the stage number of the last one.
    std::uint64_t rows_ = 0;
    // True from a successful start() until the first finish(); meanwhile the connection is taken
    // up by the COPY.
    bool copying_ = false;
    RowInserter::Report report_;
    hx::Status outcome_;
};

namespace
{

// The caller's handle on a batch. Because it shares the Staging, it stays usable after the writer
// has merged the batch: insert() then gives an error and finish() the kept outcome.
class Inserter : public RowInserter
{
public:
    explicit Inserter(std::shared_ptr<Writer::Staging> staging) : staging_(std::move(staging)) {}
    hx::Status insert(const std::string *values) override { return staging_->add(values); }
    hx::Status finish(std::size_t limit, Report &report) override
    {
        return staging_->finish(limit, report);
    }

private:
    std::shared_ptr<Writer::Staging> staging_;
};

} // namespace

Writer::Writer(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

Writer::~Writer() = default; /* closing the connection undoes what was not committed */

hx::Status Writer::open(const std::string &location, std::unique_ptr<HubWriter> &writer)
{
    // Reset first, so that the caller holds no writer after a failed open.
    writer.reset();
    std::unique_ptr<Connection> connection;
    if (hx::Status status = Connection::open(location, Connection::Use::kWrite, connection);
        !status.ok())
        return status;
    // The constructor is private, which rules out std::make_unique.
    writer.reset(new Writer(std::move(connection)));
    return hx::Status();
}

// Does nothing when no batch is open. Otherwise it finishes the batch, without asking for a list
// of refusals, so a refused row comes back as a failure.
hx::Status Writer::merge()
{
    if (!staging_)
        return hx::Status();
    // Taking the pointer out leaves the writer without an open batch, and the local copy keeps the
    // Staging alive while it finishes.
    std::shared_ptr<Staging> staging = std::move(staging_);
    RowInserter::Report report;
    return staging->finish(0, report);
}

// Outside a transaction block each statement commits by itself, and ON COMMIT DROP would remove
// the staging table before the COPY could start.
hx::Status Writer::begin()
{
    return connection_->run("BEGIN");
}

hx::Status Writer::commit()
{
    // The last batch is still only staged at this point; if its merge fails, COMMIT is not sent.
    if (hx::Status status = merge(); !status.ok())
        return status;
    return connection_->run("COMMIT");
}

hx::Status Writer::createTable(const TableInfo &table)
{
    if (hx::Status status = merge(); !status.ok())
        return status;
    // Stops at the first statement that fails.
    for (const std::string &sql : createTableSql(table))
        if (hx::Status status = connection_->run(sql); !status.ok())
            return status;
    return hx::Status();
}

// Merges the previous batch before starting a new one, so at most one is open, and an inserter
// prepared earlier takes no more rows from then on. On failure `inserter` is null.
hx::Status Writer::prepareInserts(const TableInfo &table, const std::vector<int> &columns,
                                  Duplicates duplicates, std::unique_ptr<RowInserter> &inserter)
{
    inserter.reset();
    if (hx::Status status = merge(); !status.ok())
        return status;
    if (duplicates == Duplicates::kUpdate && keyColumn(table) < 0)
        return hx::Status(kHubFailure, std::string("the table ") + table.fileName +
                                           " has no key to update its rows by");
    // Staging tables of earlier batches remain until the transaction ends, so each needs a name of
    // its own; the counter supplies it.
    auto staging = std::make_shared<Staging>(*connection_, table, columns, duplicates,
                                             "hx_staging_" + std::to_string(++stagings_));
    if (hx::Status status = staging->start(); !status.ok())
        return status;
    // Kept only after a successful start, so merge() does not meet a batch whose COPY was not
    // opened.
    staging_ = staging;
    inserter.reset(new Inserter(std::move(staging)));
    return hx::Status();
}

// Deletes the rows whose column equals `value` and counts them. The open batch is merged first, so
// rows inserted just before are deleted too.
hx::Status Writer::deleteRows(const TableInfo &table, int column, const std::string &value,
                              std::size_t &deleted)
{
    deleted = 0;
    if (hx::Status status = merge(); !status.ok())
        return status;
    const std::string sql = "DELETE FROM " + quoted(table.fileName) + " WHERE " +
                            quoted(table.columns[column]) + " = $1";
    // The value travels as a binary bytea parameter, apart from the SQL text, so quotes and zero
    // bytes in it need no escaping; libpq heeds the given length only for binary parameters.
    const Oid type = kByteaOid;
    const char *bytes = value.data();
    const int length = static_cast<int>(value.size());
    const int format = 1;
    const LibPq &pq = connection_->pq();
    const Result result(pq, pq.PQexecParams(connection_->get(), sql.c_str(), 1, &type, &bytes,
                                            &length, &format, 0));
    if (result.status() != PGRES_COMMAND_OK)
        return connection_->failure(result, kHubFailure);
    // libpq gives the number of affected rows as text.
    deleted = std::strtoull(pq.PQcmdTuples(result.get()), nullptr, 10);
    return hx::Status();
}

} // namespace hub::postgres
