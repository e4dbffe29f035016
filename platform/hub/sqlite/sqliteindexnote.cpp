/* The note of an index that a hub file lacks (hubindexnote.h). */
#include "platform/hub/sqlite/sqlitehub.h"
#include "platform/hub/storage/hubindexnote.h"

namespace hub::sqlite
{

namespace
{

/* The columns of `table` that a hub file keeps an index on for the look-ups of a listing,
 * which it makes once per server or agent: those of hubIndexes(). (NODE's index holds the
 * hub's order for large answers, and the few look-ups by NODE of a command need none.) */
ColumnSet keptIndexes(const TableInfo &table)
{
    ColumnSet kept = 0;
    for (const IndexInfo &index : hubIndexes())
        if (index.table == &table)
            kept |= columnBit(index.column);
    return kept;
}

} // namespace

void ReadHub::noteMissingIndexes(const Query &query)
{
    const ColumnSet kept = keptIndexes(*query.table);
    if (kept == 0)
        return;
    const IndexedColumns *present = nullptr;
    bound_.start();
    if (!indexed(*query.table, present).ok())
        return; /* only a note: the query tells of a hub it cannot read */
    ColumnSet missing = 0;
    for (std::size_t c = 0; c < present->size(); ++c)
        if (!(*present)[c])
            missing |= columnBit(static_cast<int>(c));
    hub::noteMissingIndexes(path_, *query.table, missing & kept, query.condition);
}

} // namespace hub::sqlite
