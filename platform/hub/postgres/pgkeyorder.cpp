/* Whether a query's rows need the order column to break ties (pghub.h). */
#include "platform/hub/postgres/pghub.h"

#include "platform/hub/postgres/pgschema.h"

namespace hub::postgres
{

bool ReadHub::orderedByKeyAlone(Connection &db, const Query &query)
{
    const TableInfo &table = *query.table;
    const int key = keyColumn(table);
    if (key < 0 || query.columns.empty() || query.columns[0] != key)
        return false;
    auto found = uniqueKeys_.find(&table);
    if (found == uniqueKeys_.end()) {
        /* A valid unique index on the key column alone, over every row. */
        static const char sql[] =
            "SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
            "a.attnum = i.indkey[0] WHERE i.indrelid = to_regclass($1) AND i.indisunique AND "
            "i.indisvalid AND i.indnkeyatts = 1 AND i.indpred IS NULL AND i.indexprs IS NULL "
            "AND a.attname = $2 LIMIT 1";
        const std::string name = quoted(table.fileName);
        const char *values[] = {name.c_str(), table.columns[key]};
        const LibPq &pq = db.pq();
        const Result result(
            pq, pq.PQexecParams(db.get(), sql, 2, nullptr, values, nullptr, nullptr, 0));
        /* A catalogue that cannot be read now (a connection lost, say) is asked again by
         * the next query; this one orders by both columns, as for any table. */
        if (result.status() != PGRES_TUPLES_OK)
            return false;
        found = uniqueKeys_.emplace(&table, pq.PQntuples(result.get()) == 1).first;
    }
    return found->second;
}

} // namespace hub::postgres
