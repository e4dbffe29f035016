/*
 * The hub's tables and columns: the one place that names them, for queries, for the storage
 * engines that keep them and for the check of a hub before a command runs.
 *
 * Queries may name only the two tables that carry a hub name (Q7SRV.INODESTS and
 * VRX.VRXDPLY); AUTHUSERS is the hub's own and is read only by the authorisation check.
 * Every name is matched exactly (the hub's names are upper case). Every column holds text.
 */
#ifndef PLATFORM_HUB_CORE_HUBSCHEMA_H
#define PLATFORM_HUB_CORE_HUBSCHEMA_H

#include <cstddef>
#include <string_view>

namespace hub
{

struct TableInfo {
    const char *hubName;        /* the name queries use, e.g. "Q7SRV.INODESTS"; null: none */
    const char *fileName;       /* the table as storage names it, e.g. "INODESTS" */
    const char *const *columns; /* the text columns, in table order */
    std::size_t columnCount;
    bool required; /* a hub without it (or one of its columns) is no hub for the commands */
};

/* The table that queries call `hubName`, or null. */
const TableInfo *findQueryTable(std::string_view hubName);

/* The index of `column` in `table`, or -1. */
int findColumn(const TableInfo &table, std::string_view column);

struct TableList {
    const TableInfo *const *first;
    std::size_t count;
    const TableInfo *const *begin() const { return first; }
    const TableInfo *const *end() const { return first + count; }
};

/* Every table of a hub, in the order they are created: INODESTS, VRXDPLY, AUTHUSERS. */
TableList hubTables();

/* An index that the hub's queries need, on one column of a table. */
struct IndexInfo {
    const char *name; /* as storage names it, e.g. "INODESTS_THRUNODE" */
    const TableInfo *table;
    int column; /* into table->columns */
};

struct IndexList {
    const IndexInfo *first;
    std::size_t count;
    const IndexInfo *begin() const { return first; }
    const IndexInfo *end() const { return first + count; }
};

/* The indexes a hub keeps: INODESTS by THRUNODE (the server validation and the server and
 * subnode clauses look systems up by it), by HOSTADDR (a node's host is matched by a pattern
 * inside the address, which no index can look up, but the index alone is read far faster
 * than the whole table) and by NODE (a system's or a node's own row). The
 * listing itself reads the whole table, which a scan in storage order does fastest; an
 * engine may walk NODE's index beside it to hand a large answer on in the hub's order. */
IndexList hubIndexes();

const TableInfo &managedSystemsTable(); /* INODESTS */
const TableInfo &deploymentTable();     /* VRXDPLY */
/* AUTHUSERS: its one column is the user name. */
const TableInfo &authorizedUsersTable();

} // namespace hub

#endif
