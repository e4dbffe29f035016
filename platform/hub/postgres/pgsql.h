/*
 * A parsed query turned into one PostgreSQL statement with bound parameters.
 *
 * Every column of a PostgreSQL hub is bytea, so that any bytes round-trip (pgschema.h); a
 * comparison of bytea is bytewise, as the hub's comparisons are. Only names from the hub's
 * schema are written into the SQL text; every value travels as a binary parameter. Equality
 * is `=`; an OR of equalities on one column becomes `= ANY` of one array parameter, which an
 * index serves and which no parameter limit bounds; LIKE keeps the hub's meaning, `*` any run
 * of bytes and nothing else special. Other AND and OR chains are written as balanced groups
 * so that long chains stay shallow. Rows come back in the hub's order: by the first selected
 * column (bytea compares as the hub does: bytewise, a prefix first), then in insertion order
 * ("HXORDER").
 */
#ifndef PLATFORM_HUB_POSTGRES_PGSQL_H
#define PLATFORM_HUB_POSTGRES_PGSQL_H

#include "platform/hub/query/hubquery.h"

#include <libpq-fe.h>

#include <string>
#include <vector>

namespace hub::postgres
{

struct SqlStatement {
    std::string sql;
    std::vector<std::string> values; /* $1, $2, ... in order, each in binary format */
    std::vector<Oid> types;          /* the type of each value */
};

/* The statement of `query`, its rows in the hub's order: by the first selected column, then
 * the order column; `byFirstAlone`: by the first column only, which the caller knows to be
 * unique. */
SqlStatement toSql(const Query &query, bool byFirstAlone = false);

/* The LIKE pattern (escape character '\') that matches what the hub pattern `pattern`
 * matches. */
std::string likePattern(const std::string &pattern);

/* A bytea[] of `values` in PostgreSQL's binary array format. */
std::string byteaArray(const std::vector<const std::string *> &values);

} // namespace hub::postgres

#endif
