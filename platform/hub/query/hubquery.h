/*
 * The hub's query language, parsed into a query the hub can run.
 *
 *   SELECT column [, column]... FROM table [WHERE condition]
 *   condition := term [OR term]...        term := factor [AND factor]...
 *   factor    := ( condition ) | column = literal | column LIKE 'pattern'
 *
 * Keywords are matched ignoring case, table and column names exactly. A literal is a text
 * between single quotes (a quote inside written twice) or a run of digits, which compares as
 * that text. In a pattern `*` matches any run of characters and nothing else is special.
 * Comparisons are case-sensitive. Parsing is a pure function of the text, so it can be driven
 * directly by tests and fuzzers.
 */
#ifndef PLATFORM_HUB_QUERY_HUBQUERY_H
#define PLATFORM_HUB_QUERY_HUBQUERY_H

#include "platform/hub/core/hubschema.h"
#include "platform/hub/core/hubstatus.h"

#include <string>
#include <string_view>
#include <vector>

namespace hub
{

/* One node of a WHERE condition: a comparison, or AND/OR over two or more children. */
struct Condition {
    enum Kind { kEquals, kLike, kAnd, kOr };
    Kind kind = kEquals;
    int column = -1;                 /* comparisons: index into the table's columns */
    std::string value;               /* comparisons: the literal or pattern, quotes undone */
    std::vector<Condition> children; /* kAnd, kOr */
};

struct Query {
    const TableInfo *table = nullptr;
    std::vector<int> columns; /* the selected columns, as indexes into the table's columns */
    bool hasCondition = false;
    Condition condition;
};

/* True when `condition` is an OR of two or more equalities on one column, as the server and
 * subnode clauses are: an engine may run it as one look-up in a list of values. */
bool isEqualityList(const Condition &condition);

/* Nesting deeper than this many parentheses is refused. */
constexpr int kMaxQueryNesting = 64;

/* Parses `text` into `query`. Ok on success; otherwise kBadQuery (a syntax error or another
 * statement) or kUnknownName, saying what was wrong and where, with `query` left empty. */
hx::Status parseQuery(std::string_view text, Query &query);

} // namespace hub

#endif
