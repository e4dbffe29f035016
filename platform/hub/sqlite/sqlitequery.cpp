#include "platform/hub/order/hubroworder.h"
#include "platform/hub/sqlite/sqlitehub.h"
#include "platform/hub/sqlite/sqlitekeymerge.h"
#include "platform/hub/sqlite/sqliteorderindex.h"
#include "platform/hub/sqlite/sqlitesql.h"
#include "platform/hub/storage/hubindexnote.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace hub::sqlite
{

namespace
{

hx::Status bindAll(sqlite3 *db, sqlite3_stmt *statement, const SqlStatement &sql)
{
    for (std::size_t i = 0; i < sql.parameters.size(); ++i)
        if (!bindText(statement, static_cast<int>(i + 1), sql.parameters[i]))
            return hx::Status(kHubFailure, sqlite3_errmsg(db));
    return hx::Status();
}

/* Whether `condition` holds a pattern: only a pattern is matched over an index (toSql), so
 * only then are the indexes of the table looked up. */
bool hasPattern(const Condition &condition)
{
    if (condition.kind == Condition::kLike)
        return true;
    for (const Condition &child : condition.children)
        if (hasPattern(child))
            return true;
    return false;
}

} // namespace

hx::Status ReadHub::indexed(const TableInfo &table, const IndexedColumns *&columns)
{
    auto found = indexed_.find(&table);
    if (found == indexed_.end()) {
        IndexedColumns read;
        if (hx::Status status = indexedColumns(db_.get(), table, read); !status.ok())
            return status;
        found = indexed_.emplace(&table, std::move(read)).first;
    }
    columns = &found->second;
    return hx::Status();
}

hx::Status ReadHub::runQuery(const Query &query, RowSink &rows)
{
    if (query.hasCondition && !missingIndexNoted())
        noteMissingIndexes(query);
    const IndexedColumns *indexedColumns = nullptr;
    if (query.hasCondition && hasPattern(query.condition))
        if (hx::Status status = indexed(*query.table, indexedColumns); !status.ok())
            return status;
    const SqlStatement sql = toSql(query, true, indexedColumns);
    sqlite3_stmt *statement = nullptr;
    if (hx::Status status = this->statement(sql.sql, statement); !status.ok())
        return status;
    ReadTransaction snapshot(db_.get());
    if (!snapshot.begun())
        return failure();
    std::optional<StatementReset> done(statement);
    if (hx::Status status = bindAll(db_.get(), statement, sql); !status.ok())
        return status;

    /* Rows are stepped by rowid, the order they were stored in, and put in the hub's order
     * once all have come: a sort of the keys alone is far cheaper than SQLite's sorter over
     * whole rows. Past kGatherBytes, where an index holds the hub's order, the rows gathered
     * so far are held and the rest are merged with that index (sqlitekeymerge.h), so that a
     * large answer is handed on as it is stepped and never held whole. */
    const std::size_t columns = query.columns.size();
    KeyOrderedRows ordered(columns);
    std::vector<std::int64_t> rowids; /* of the rows gathered, while a merge may follow */
    std::vector<std::string_view> values(columns);
    bool mayStream = true;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        readRow(statement, columns, values.data());
        ordered.add(values.data());
        if (!mayStream)
            continue;
        rowids.push_back(sqlite3_column_int64(statement, static_cast<int>(columns)));
        if (ordered.bytes() > options_.gatherBytes) {
            mayStream = false;
            std::string index;
            if (hx::Status status = keyOrderIndex(query, index); !status.ok())
                return status;
            if (!index.empty())
                return streamInKeyOrder(query, index, statement, ordered, rowids, rows);
            std::vector<std::int64_t>().swap(rowids);
        }
    }
    if (rc != SQLITE_DONE)
        return failure();
    done.reset();
    snapshot.end(); /* the hub is not held while the rows are handed on */
    return ordered.deliver(rows);
}

hx::Status ReadHub::keyOrderIndex(const Query &query, std::string &index)
{
    index.clear();
    std::string found;
    const int column = query.columns[0];
    if (hx::Status status = findOrderIndex(db_.get(), *query.table, column, found);
        !status.ok() || found.empty())
        return status;
    bool orders = false;
    if (hx::Status status = ordersAsTheHub(db_.get(), *query.table, column, found, orders);
        !status.ok())
        return status;
    if (orders)
        index = found;
    return hx::Status();
}

hx::Status ReadHub::streamInKeyOrder(const Query &query, const std::string &index,
                                     sqlite3_stmt *inRowidOrder, KeyOrderedRows &gathered,
                                     const std::vector<std::int64_t> &rowids, RowSink &rows)
{
    /* Prepared here, not kept: the cache may drop its statements when it adds one. */
    Statement byKey;
    if (hx::Status status = prepare(db_.get(), keyOrderSql(*query.table, query.columns[0], index),
                                    kHubFailure, byKey);
        !status.ok())
        return status;
    /* Nothing was handed on yet: the rows gathered are held until their turn, as the merge
     * holds the rows it steps ahead of theirs. */
    HeldRows held(query.columns.size());
    std::vector<const char *> starts;
    held.adopt(gathered.takeRows(starts), starts, rowids);
    return mergeInKeyOrder(db_.get(), bound_, byKey.get(), inRowidOrder, query.columns.size(), held,
                           rowids.back(), rows);
}

} // namespace hub::sqlite
