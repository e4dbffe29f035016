/* The query language: what is accepted and the statement it becomes, what is refused and
 * why. */
#include "platform/hub/query/hubquery.h"
#include "platform/hub/sqlite/sqlitesql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A query with the exact statement it must become. `parameters` holds the literals in the order in
// which they occur in the query, which is also the order of the placeholders in `sql`.
struct Accepted {
    const char *query;
    const char *sql;
    std::vector<std::string> parameters;
};

class QueryAccepted : public testing::TestWithParam<Accepted> {};

// Takes the query through both steps, parseQuery into a hub::Query and toSql into a statement, and
// compares the final text exactly, so a change in quoting or grouping shows here even if the
// meaning stays the same.
TEST_P(QueryAccepted, BecomesThisStatement)
{
    const Accepted &c = GetParam();
    hub::Query query;
    std::string error;
    // Fatal, because a refused query has no table set and must not go on to toSql.
    ASSERT_EQ(hub::parseQuery(c.query, query, error), hub::kOk) << c.query << ": " << error;
    hub::SqlStatement sql = hub::toSql(query);
    EXPECT_EQ(sql.sql, c.sql) << c.query;
    // Literals travel beside the statement and never inside its text, so a quote in a value cannot
    // change the statement.
    EXPECT_EQ(sql.parameters, c.parameters) << c.query;
}

// Keywords may be in lower case. A doubled quote stands for one, so 'srv''A' binds srv'A. A longer
// chain is grouped in halves, four terms as two pairs, which keeps the nesting shallow. The IN
// list uses plain ? marks, which SQLite numbers one above the highest so far: two of them take 1
// and 2, so the ?3 after them still meets the third value. Repeated values stay repeated. In a
// pattern, ? becomes [?] and [ becomes [[], while % and _ pass unchanged. The unquoted 3 is bound
// as the text "3".
INSTANTIATE_TEST_SUITE_P(
    Hub, QueryAccepted,
    testing::Values(
        Accepted{"SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM Q7SRV.INODESTS",
                 "SELECT \"NODE\", \"AFFINITIES\", \"PRODUCT\", \"VERSION\", \"RESERVED\", "
                 "\"Q7ONLINE\" FROM \"INODESTS\" ORDER BY rowid",
                 {}},
        /* The order follows the first selected column. */
        Accepted{"SELECT PRODUCT, NODE FROM Q7SRV.INODESTS",
                 "SELECT \"PRODUCT\", \"NODE\" FROM \"INODESTS\" ORDER BY rowid", {}},
        Accepted{"SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE ='srv''A'",
                 "SELECT \"NODE\" FROM \"INODESTS\" WHERE \"THRUNODE\" = ?1 COLLATE BINARY "
                 "ORDER BY rowid",
                 {"srv'A"}},
        Accepted{"select NODE from Q7SRV.INODESTS where NODE = '' or NODE like 'a'",
                 "SELECT \"NODE\" FROM \"INODESTS\" WHERE ((\"NODE\" = ?1 COLLATE BINARY) OR "
                 "(\"NODE\" GLOB ?2)) ORDER BY rowid",
                 {"", "a"}},
        /* AND binds tighter than OR; parentheses regroup. */
        Accepted{"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'a' OR NODE = 'b' AND PRODUCT = 'c'",
                 "SELECT \"NODE\" FROM \"INODESTS\" WHERE ((\"NODE\" = ?1 COLLATE BINARY) OR "
                 "(((\"NODE\" = ?2 COLLATE BINARY) AND (\"PRODUCT\" = ?3 COLLATE BINARY)))) "
                 "ORDER BY rowid",
                 {"a", "b", "c"}},
        /* An OR of equalities on one column is an IN list; on two columns it stays a chain. */
        Accepted{"SELECT NODE FROM Q7SRV.INODESTS WHERE (NODE = 'a' OR NODE = 'b') AND PRODUCT = 'c'",
                 "SELECT \"NODE\" FROM \"INODESTS\" WHERE ((\"NODE\" COLLATE BINARY IN (?, ?)) "
                 "AND (\"PRODUCT\" = ?3 COLLATE BINARY)) ORDER BY rowid",
                 {"a", "b", "c"}},
        Accepted{"SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE = 'a' OR THRUNODE = 'b' OR "
                 "THRUNODE = 'a' OR NODE = 'c'",
                 "SELECT \"NODE\" FROM \"INODESTS\" WHERE (((\"THRUNODE\" = ?1 COLLATE BINARY) OR "
                 "(\"THRUNODE\" = ?2 COLLATE BINARY)) OR ((\"THRUNODE\" = ?3 COLLATE BINARY) OR "
                 "(\"NODE\" = ?4 COLLATE BINARY))) ORDER BY rowid",
                 {"a", "b", "a", "c"}},
        Accepted{"SELECT NODE FROM Q7SRV.INODESTS WHERE (THRUNODE = 'a' OR THRUNODE = 'b' OR "
                 "THRUNODE = 'a')",
                 "SELECT \"NODE\" FROM \"INODESTS\" WHERE \"THRUNODE\" COLLATE BINARY IN "
                 "(?, ?, ?) ORDER BY rowid",
                 {"a", "b", "a"}},
        /* Only * is a wildcard: GLOB's own ? and [ are made literal. */
        Accepted{"SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '*<NM>h?[x]%_</NM>*'",
                 "SELECT \"NODE\" FROM \"INODESTS\" WHERE \"HOSTADDR\" GLOB ?1 "
                 "ORDER BY rowid",
                 {"*<NM>h[?][[]x]%_</NM>*"}},
        /* The deployment status query puts its command value unquoted. */
        Accepted{"SELECT RETVAL, RETMSGID, RETMSGPARM FROM VRX.VRXDPLY WHERE TARGETMSN = 'm' AND "
                 "NODEID = 'n' AND PRODUCT = 'p' AND COMMAND = 3",
                 "SELECT \"RETVAL\", \"RETMSGID\", \"RETMSGPARM\" FROM \"VRXDPLY\" WHERE "
                 "(((\"TARGETMSN\" = ?1 COLLATE BINARY) AND (\"NODEID\" = ?2 COLLATE BINARY)) "
                 "AND ((\"PRODUCT\" = ?3 COLLATE BINARY) AND (\"COMMAND\" = ?4 COLLATE "
                 "BINARY))) ORDER BY rowid",
                 {"m", "n", "p", "3"}},
        Accepted{"  SELECT\tNODE,NODE\nFROM Q7SRV.INODESTS  ",
                 "SELECT \"NODE\", \"NODE\" FROM \"INODESTS\" ORDER BY rowid", {}}));

// A query that must be refused. kBadQuery stands for text that breaks the grammar, kUnknownName
// for a table or column name that is not known.
struct Refused {
    const char *query;
    hub::Status status;
    const char *why; /* a part of the error text */
};

class QueryRefused : public testing::TestWithParam<Refused> {};

// Only a part of the message is compared, so its other wording may change, but the part in `why`
// has to stay.
TEST_P(QueryRefused, WithAReason)
{
    const Refused &c = GetParam();
    hub::Query query;
    std::string error;
    EXPECT_EQ(hub::parseQuery(c.query, query, error), c.status) << c.query;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.query << ": " << error;
    // A refusal leaves no table in the query, even when the parser had already read a valid one
    // before it failed.
    EXPECT_EQ(query.table, nullptr);
}

// Names match by exact case and tables need their prefix, so node and a bare INODESTS are unknown.
// ROWID cannot be named in a query although the produced statements sort by it. NOT is no keyword
// and is read as a column name. Offsets count from 0: in "SELECT NODE, COMMAND" the second column
// starts at 13. In 'a'' the last two quotes stand for one quote character, so the literal never
// ends. The semicolon is refused as a character, so no second statement can follow.
INSTANTIATE_TEST_SUITE_P(
    Hub, QueryRefused,
    testing::Values(
        Refused{"", hub::kBadQuery, "expected SELECT at offset 0"},
        Refused{"DELETE FROM Q7SRV.INODESTS", hub::kBadQuery, "statement DELETE"},
        Refused{"SELECT NODE FROM Q7SRV.INODESTS; DROP TABLE INODESTS", hub::kBadQuery,
                "unexpected character ';'"},
        Refused{"SELECT * FROM Q7SRV.INODESTS", hub::kBadQuery, "unexpected character '*'"},
        Refused{"SELECT NODE Q7SRV.INODESTS", hub::kBadQuery, "expected FROM"},
        Refused{"SELECT NODE, FROM Q7SRV.INODESTS", hub::kBadQuery, "expected a column name"},
        Refused{"SELECT NODE FROM", hub::kBadQuery, "expected a table name"},
        Refused{"SELECT NODE FROM INODESTS", hub::kUnknownName, "unknown table [INODESTS]"},
        Refused{"SELECT USERNAME FROM AUTHUSERS", hub::kUnknownName, "unknown table [AUTHUSERS]"},
        Refused{"SELECT NODE FROM q7srv.inodests", hub::kUnknownName, "unknown table"},
        Refused{"SELECT NODE, COMMAND FROM Q7SRV.INODESTS", hub::kUnknownName,
                "unknown column [COMMAND] in table Q7SRV.INODESTS at offset 13"},
        Refused{"SELECT node FROM Q7SRV.INODESTS", hub::kUnknownName, "unknown column [node]"},
        Refused{"SELECT NODE FROM Q7SRV.INODESTS WHERE ROWID = '1'", hub::kUnknownName,
                "unknown column [ROWID]"},
        Refused{"SELECT NODE FROM Q7SRV.INODESTS WHERE", hub::kBadQuery, "expected a column name or ("},
        Refused{"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'a", hub::kBadQuery,
                "unterminated quoted literal"},
        Refused{"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'a''", hub::kBadQuery,
                "unterminated quoted literal"},
        Refused{"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE LIKE 3", hub::kBadQuery,
                "expected a quoted pattern"},
        Refused{"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE <> 'a'", hub::kBadQuery,
                "unexpected character '<'"},
        Refused{"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = PRODUCT", hub::kBadQuery,
                "expected a quoted literal or a number"},
        Refused{"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'a' AND", hub::kBadQuery,
                "expected a column name or ("},
        Refused{"SELECT NODE FROM Q7SRV.INODESTS WHERE (NODE = 'a'", hub::kBadQuery, "expected )"},
        Refused{"SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'a')", hub::kBadQuery,
                "unexpected text after the query"},
        Refused{"SELECT NODE FROM Q7SRV.INODESTS WHERE NOT NODE = 'a'", hub::kUnknownName,
                "unknown column [NOT]"},
        Refused{"SELECT NODE FROM Q7SRV.INODESTS ORDER BY NODE", hub::kBadQuery,
                "unexpected text after the query"}));

// Tests the bound from both sides: kMaxQueryNesting levels are still accepted and one more is
// refused. Whoever changes the constant must keep that depth within what the stack can hold.
TEST(QueryNesting, DeepParenthesesAreRefusedWithoutRecursingWithoutBound)
{
    // Wraps one comparison in `depth` pairs of parentheses: a depth of 2 gives ((NODE = 'a')). The
    // pairs always match, so the depth is the only reason to refuse.
    auto nested = [](int depth) {
        return "SELECT NODE FROM Q7SRV.INODESTS WHERE " + std::string(depth, '(') +
               "NODE = 'a'" + std::string(depth, ')');
    };
    hub::Query query;
    std::string error;
    EXPECT_EQ(hub::parseQuery(nested(hub::kMaxQueryNesting), query, error), hub::kOk) << error;
    EXPECT_EQ(hub::parseQuery(nested(hub::kMaxQueryNesting + 1), query, error), hub::kBadQuery);
    EXPECT_NE(error.find("nested too deeply"), std::string::npos);
    // A parser that went one call deeper for each parenthesis, with no limit, could exhaust the
    // stack on this input. It has to stop at the bound, before the remaining levels are entered,
    // and report an ordinary bad query.
    EXPECT_EQ(hub::parseQuery(nested(100000), query, error), hub::kBadQuery);
}

} // namespace
