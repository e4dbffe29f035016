/*
 * The note that a hub lacks an index the hub's look-ups use: a hub made by other tools than
 * hxhub may have the tables without the indexes, and then every look-up of a listing (one
 * per server of `-s`, say) reads the whole table: the listing is as right as ever, and slow.
 *
 * An engine finds which of the indexes it keeps a table lacks once per connection, and asks
 * noteMissingIndexes with each query's condition; the note itself is one line on standard
 * error, once per process ("PROGRAM: note: ..."; hxhubd's log is its standard error), naming
 * `hxhub create HUB`, which adds them. It changes no answer, output or trace line.
 */
#ifndef PLATFORM_HUB_STORAGE_HUBINDEXNOTE_H
#define PLATFORM_HUB_STORAGE_HUBINDEXNOTE_H

#include "platform/hub/core/hubschema.h"
#include "platform/hub/query/hubquery.h"

#include <cstdint>
#include <string>

namespace hub
{

/* A set of a table's columns, a bit each (TableInfo::columns; a table has fewer than 32). */
using ColumnSet = std::uint32_t;

constexpr ColumnSet columnBit(int column)
{
    return column >= 0 && column < 32 ? ColumnSet{1} << column : 0;
}

/* Whether the note has been given in this process: an engine then checks nothing more. */
bool missingIndexNoted();

/* Gives the note, unless it was given before, when `condition` compares a column of
 * `missing` (the columns of `table` that lack the index the engine keeps on them) in the hub
 * at `location`. */
void noteMissingIndexes(const std::string &location, const TableInfo &table, ColumnSet missing,
                        const Condition &condition);

} // namespace hub

#endif
