/*
 * The hub's tables as a PostgreSQL hub holds them.
 *
 * Each table has the hub's columns (hubschema.h), all bytea NOT NULL DEFAULT '': a hub value
 * is bytes, not necessarily valid text in any encoding, and bytea keeps every byte (NUL
 * included) in a database of any encoding and compares bytewise, as the hub does. Before
 * them comes "HXORDER", a bigint that grows with each row stored: the order of insertion,
 * which breaks ties in the hub's order; a row that an import updates keeps its number.
 * INODESTS has NODE as its key (a unique index), and indexes on THRUNODE and PRODUCT for the
 * server and type conditions; VRXDPLY one on TARGETMSN, AUTHUSERS one on USERNAME.
 */
#ifndef PLATFORM_HUB_POSTGRES_PGSCHEMA_H
#define PLATFORM_HUB_POSTGRES_PGSCHEMA_H

#include "platform/hub/core/hubschema.h"

#include <string>
#include <vector>

namespace hub::postgres
{

/* The insertion order column of every table. */
constexpr const char kOrderColumn[] = "HXORDER";

/* `name` as a quoted SQL identifier; the hub's names hold no quote. */
std::string quoted(const char *name);

/* The index of the key column of `table` (NODE of INODESTS), or -1 when it has none. */
int keyColumn(const TableInfo &table);

/* The columns of `table` that a hub keeps an index on (each leads one), a bit each. */
unsigned keptIndexes(const TableInfo &table);

/* The statements that make `table` and its indexes unless they exist, in order. */
std::vector<std::string> createTableSql(const TableInfo &table);

/* A statement that reads the order column and every hub column of `table` and no row. */
std::string readsEveryColumn(const TableInfo &table);

} // namespace hub::postgres

#endif
