/* The statement that SQLite runs for each query the language accepts. */
#include "platform/hub/query/hubquery.h"
#include "platform/hub/sqlite/sqlitesql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// One query of the language, the exact SQL text expected for it, and the values to bind. The
// comparison is by characters, so a change of spacing or parentheses in toSql shows up here even
// where the meaning stays the same.
struct Accepted {
    const char *query;
    const char *sql;
    // In binding order: the first value belongs to ?1. A bare ? takes the number after the highest
    // used so far, so in "IN (?, ?) ... ?3" the list takes 1 and 2 and the next condition takes 3.
    std::vector<std::string> parameters;
};

class QueryAccepted : public testing::TestWithParam<Accepted>
{
};

TEST_P(QueryAccepted, BecomesThisStatement)
{
    const Accepted &c = GetParam();
    hub::Query query;
    const hx::Status status = hub::parseQuery(c.query, query);
    // Stops the case here on a refused query, since toSql needs the table and columns that parsing
    // fills in.
    ASSERT_EQ(status.code(), hub::kOk) << c.query << ": " << status.message();
    // Called without indexed columns, so a LIKE in these cases becomes a plain GLOB on its column.
    hub::sqlite::SqlStatement sql = hub::sqlite::toSql(query);
    EXPECT_EQ(sql.sql, c.sql) << c.query;
    EXPECT_EQ(sql.parameters, c.parameters) << c.query;
}

// Values never enter the SQL text: 'srv''A' is bound as srv'A, and the unquoted 3 as the text "3".
// A long OR is halved rather than nested to one side, so four terms become (1 OR 2) OR (3 OR 4).
// The IN form needs equalities on one column throughout, and keeps a repeated value: 'a', 'b', 'a'
// gives three places. Its unary + stops SQLite from using an index on that column. In the pattern,
// h?[x] becomes h[?][[]x]: a closing bracket outside a set is literal already, and % and _ mean
// nothing to GLOB.
INSTANTIATE_TEST_SUITE_P(
    Hub, QueryAccepted,
    testing::Values(
        Accepted{
            "SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM Q7SRV.INODESTS",
            "SELECT \"NODE\", \"AFFINITIES\", \"PRODUCT\", \"VERSION\", \"RESERVED\", "
            "\"Q7ONLINE\" FROM \"INODESTS\" ORDER BY rowid",
            {}},
        /* The order follows the first selected column. */
        Accepted{"SELECT PRODUCT, NODE FROM Q7SRV.INODESTS",
                 "SELECT \"PRODUCT\", \"NODE\" FROM \"INODESTS\" ORDER BY rowid",
                 {}},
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
        Accepted{
            "SELECT NODE FROM Q7SRV.INODESTS WHERE (NODE = 'a' OR NODE = 'b') AND PRODUCT = 'c'",
            "SELECT \"NODE\" FROM \"INODESTS\" WHERE ((+\"NODE\" COLLATE BINARY IN (?, ?)) "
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
                 "SELECT \"NODE\" FROM \"INODESTS\" WHERE +\"THRUNODE\" COLLATE BINARY IN "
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
                 "SELECT \"NODE\", \"NODE\" FROM \"INODESTS\" ORDER BY rowid",
                 {}}));

/* Given the columns that lead an index, a pattern on one of them is matched over its index;
 * an equality, or a pattern on another column, is written as before. */
TEST(QueryAccepted, APatternOnAnIndexedColumnReadsItsIndex)
{
    hub::Query query;
    // Three conditions that differ in one respect each: a pattern on the indexed column, an
    // equality on that same column, and a pattern on a column without an index. Only the first may
    // change its form.
    ASSERT_EQ(hub::parseQuery("SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '*h*' AND "
                              "HOSTADDR = 'x' AND VERSION LIKE '06*'",
                              query)
                  .code(),
              hub::kOk);
    // One flag for each column of the table, all false at first. The size comes from the parsed
    // query's table, so parsing has to come before this.
    hub::sqlite::IndexedColumns indexed(query.table->columnCount, false);
    // The flag's place is the column's place in the table, counted from 0.
    indexed[7] = true; /* HOSTADDR */
    const hub::sqlite::SqlStatement sql = hub::sqlite::toSql(query, false, &indexed);
    // The inner select finds rowids by the pattern and the outer one fetches those rows, so the
    // table is not read for rows that fail the pattern. Numbering runs on across the subquery: ?1
    // is inside it, ?2 and ?3 outside.
    EXPECT_EQ(sql.sql, "SELECT \"NODE\" FROM \"INODESTS\" WHERE ((rowid IN (SELECT rowid FROM "
                       "\"INODESTS\" WHERE \"HOSTADDR\" GLOB ?1)) AND ((\"HOSTADDR\" = ?2 COLLATE "
                       "BINARY) AND (\"VERSION\" GLOB ?3))) ORDER BY rowid");
    // The values follow the order of the conditions in the query, whether or not their condition
    // was moved into a subquery.
    EXPECT_EQ(sql.parameters, (std::vector<std::string>{"*h*", "x", "06*"}));
}

} // namespace
