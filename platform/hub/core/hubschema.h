/*
 * The hub's tables and columns, as queries name them and as the hub file stores them.
 *
 * Queries may name only the two tables that carry a hub name (Q7SRV.INODESTS and
 * VRX.VRXDPLY); AUTHUSERS is the hub's own and is read only by the authorisation check.
 * Every name is matched exactly (the hub's names are upper case).
 */
#ifndef PLATFORM_HUB_HUBSCHEMA_H
#define PLATFORM_HUB_HUBSCHEMA_H

#include <cstddef>
#include <string_view>

namespace hub {

struct TableInfo {
    const char *hubName;        /* the name queries use, e.g. "Q7SRV.INODESTS"; null: none */
    const char *fileName;       /* the SQLite table, e.g. "INODESTS" */
    const char *const *columns; /* the text columns, in table order */
    std::size_t columnCount;
};

/* The table that queries call `hubName`, or null. */
const TableInfo *findQueryTable(std::string_view hubName);

/* The index of `column` in `table`, or -1. */
int findColumn(const TableInfo &table, std::string_view column);

/* The three tables of a hub file, for creating one. */
const TableInfo &managedSystemsTable(); /* INODESTS */
const TableInfo &deploymentTable();     /* VRXDPLY */
const TableInfo &authorizedUsersTable(); /* AUTHUSERS */

} // namespace hub

#endif
