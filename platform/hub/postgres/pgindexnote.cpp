/* The note of an index that a PostgreSQL hub lacks (hubindexnote.h). */
#include "platform/hub/postgres/pghub.h"

#include "platform/hub/postgres/pgschema.h"

namespace hub::postgres
{

void ReadHub::noteMissingIndexes(Connection &db, const Query &query)
{
    const TableInfo &table = *query.table;
    auto found = missingIndexes_.find(&table);
    if (found == missingIndexes_.end()) {
        const ColumnSet kept = keptIndexes(table);
        ColumnSet present = 0;
        if (kept != 0) {
            /* The first column of each index of the table that covers every row. */
            static const char sql[] =
                "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = "
                "i.indrelid AND a.attnum = i.indkey[0] WHERE i.indrelid = to_regclass($1) AND "
                "i.indpred IS NULL";
            const std::string name = quoted(table.fileName);
            const char *value = name.c_str();
            const LibPq &pq = db.pq();
            const Result result(
                pq, pq.PQexecParams(db.get(), sql, 1, nullptr, &value, nullptr, nullptr, 0));
            if (result.status() != PGRES_TUPLES_OK)
                return; /* only a note: the query tells of a hub it cannot read */
            for (int row = 0; row < pq.PQntuples(result.get()); ++row)
                present |= columnBit(findColumn(table, pq.PQgetvalue(result.get(), row, 0)));
        }
        found = missingIndexes_.emplace(&table, kept & ~present).first;
    }
    if (found->second != 0)
        hub::noteMissingIndexes(location_, table, found->second, query.condition);
}

} // namespace hub::postgres
