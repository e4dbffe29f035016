/* The query language: what is refused and why. (What is accepted, and the statement it
 * becomes, is in tests/hub/sqlite.) */
#include "platform/hub/query/hubquery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct Refused {
    const char *query;
    // kBadQuery where the text breaks the grammar, kUnknownName where a name stands in the right
    // place but is not one that queries may use.
    int status;
    const char *why; /* a part of the error text */
};

class QueryRefused : public testing::TestWithParam<Refused>
{
};

TEST_P(QueryRefused, WithAReason)
{
    const Refused &c = GetParam();
    // A new query for each case, so a table found in it afterwards could only come from the
    // refused parse.
    hub::Query query;
    const hx::Status status = hub::parseQuery(c.query, query);
    const std::string &error = status.message();
    EXPECT_EQ(status.code(), c.status) << c.query;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.query << ": " << error;
    // Holds even where the error comes after a valid table name, as in the WHERE cases: a refused
    // query leaves no table behind.
    EXPECT_EQ(query.table, nullptr);
}

// Names are matched by case, and AUTHUSERS is refused although a hub has that table. Offsets count
// from 0: in "SELECT NODE, COMMAND" the second column starts at 13. A doubled quote stands for a
// quote inside the literal, so 'a'' never ends. NOT is no keyword here and is taken for a column
// name.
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
        Refused{"SELECT NODE FROM Q7SRV.INODESTS WHERE", hub::kBadQuery,
                "expected a column name or ("},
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

TEST(QueryNesting, DeepParenthesesAreRefusedWithoutRecursingWithoutBound)
{
    // Puts `depth` pairs of parentheses around one comparison: a depth of 2 ends in ((NODE =
    // 'a')).
    auto nested = [](int depth) {
        const auto count = static_cast<std::size_t>(depth);
        return "SELECT NODE FROM Q7SRV.INODESTS WHERE " + std::string(count, '(') + "NODE = 'a'" +
               std::string(count, ')');
    };
    hub::Query query;
    // The limit itself is still accepted and one level more is not, which pins the bound from both
    // sides.
    hx::Status status = hub::parseQuery(nested(hub::kMaxQueryNesting), query);
    EXPECT_EQ(status.code(), hub::kOk) << status.message();
    status = hub::parseQuery(nested(hub::kMaxQueryNesting + 1), query);
    EXPECT_EQ(status.code(), hub::kBadQuery);
    EXPECT_NE(status.message().find("nested too deeply"), std::string::npos);
    // A parser that went one call deeper for each parenthesis with no bound could run out of stack
    // here, so returning at all is part of what is tested.
    EXPECT_EQ(hub::parseQuery(nested(100000), query).code(), hub::kBadQuery);
}

} // namespace
