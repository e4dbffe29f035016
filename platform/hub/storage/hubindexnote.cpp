/*
 * Reduces a query's condition to a bit set of compared columns, intersects it with the columns
 * lacking an index, and prints one line for the overlap, with an atomic flag shared by all threads
 * limiting it to once.
 */
#include "platform/hub/storage/hubindexnote.h"

#include "platform/hub/core/hublocation.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace hub
{

namespace
{

std::atomic<bool> noted{false};

ColumnSet compared(const Condition &condition)
{
    if (condition.kind == Condition::kEquals || condition.kind == Condition::kLike)
        return columnBit(condition.column);
    ColumnSet columns = 0;
    for (const Condition &child : condition.children)
        columns |= compared(child);
    return columns;
}

} // namespace

bool missingIndexNoted()
{
    // Relaxed order is enough: a stale false costs only another check, since the exchange below
    // decides who prints.
    return noted.load(std::memory_order_relaxed);
}

void noteMissingIndexes(const std::string &location, const TableInfo &table, ColumnSet missing,
                        const Condition &condition)
{
    if (missing == 0)
        return;
    const ColumnSet lacking = missing & compared(condition);
    // Testing lacking first keeps a query on other columns from using up the single note; of
    // several threads, one gets false from exchange and prints.
    if (lacking == 0 || noted.exchange(true))
        return;
    std::string columns;
    for (std::size_t c = 0; c < table.columnCount; ++c)
        if (lacking & columnBit(static_cast<int>(c)))
            columns.append(columns.empty() ? "" : ", ")
                .append(table.fileName)
                .append(".")
                .append(table.columns[c]);
    const std::string shown = displayLocation(location);
    // Clearing the lowest bit tells one column from several: 6 & 5 is 4, so "them"; 4 & 3 is 0, so
    // "it".
    std::fprintf(stderr,
                 "%s: note: hub %s has no index on %s, so each look-up by %s reads the whole "
                 "table; hxhub create %s adds the hub's indexes\n",
                 program_invocation_short_name, shown.c_str(), columns.c_str(),
                 lacking & (lacking - 1) ? "them" : "it", shown.c_str());
}

} // namespace hub
