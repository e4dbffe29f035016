// The command entry end to end against the scripted host: options, the listing flow with
// types, server validation and subnode expansion, the node flow, and their failures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/hostsvc.h"
#include "tests/vrxcli/entry.h"

namespace
{

using clitest::hostaddrQuery;
using clitest::hostListing;
using clitest::kBase;
using clitest::Outcome;
using clitest::row;
using clitest::runEntry;
using clitest::validation;
using fakehost::Answer;

// The one status in these tables that is reported as 014E@C; the others used here (7, 1, 3 and 9)
// end in 099E@S.
const int kUnreachable = HX_STATUS_HUB_UNREACHABLE;
const std::string kBaseText = kBase;

Answer ok(const std::string &response)
{
    return Answer{response, 0};
}
Answer failed(int status)
{
    return Answer{"", status};
}
// systems({}) is a successful answer with no rows. With a type filter it ends in 0, where a failed
// request ends in 8.
Answer systems(const std::vector<std::vector<std::string>> &rows)
{
    return ok(fakehost::rows(rows));
}
// Answers a validation query with count one-column rows: n0, n1 and so on. One row or more accepts
// the server; nodes(0) makes the entry refuse it.
Answer nodes(int count)
{
    std::vector<std::vector<std::string>> r;
    for (int i = 0; i < count; ++i)
        r.push_back({"n" + std::to_string(i)});
    return ok(fakehost::rows(r));
}
Answer hostAddress(const std::string &host)
{
    return ok(fakehost::child(host));
}

// Neither product is GX, so a listing by server that gets this answer sends no second, widened
// query.
const Answer kTwoSystems = systems({row("sysA", "WV"), row("sysB", "YB")});

// One run of the entry: what goes in (args, answers, authorized) and what must come out (queries,
// rc, msg, tables). The tables fill the fields by position, so a new field belongs at the end with
// a default.
struct EntryCase {
    const char *name;
    std::vector<std::string> args;
    // Scripted in this order before the run. There may be more answers than the run uses: where
    // the second server has no rows, a listing is scripted too, and queries shows that it was not
    // asked for.
    std::vector<Answer> answers;
    std::vector<std::string> queries; // every query sent, in order
    int rc;
    std::string msg; // left in the message buffer
    // 0 does not imply an error: with a type filter and no rows, rc is 0 and no table is printed.
    int tables;      // tables printed
    bool authorized = true;
};

// googletest prints a failing parameter through this operator; without it the struct would be
// shown as raw bytes.
std::ostream &operator<<(std::ostream &out, const EntryCase &c)
{
    return out << c.name;
}

class EntryTest : public testing::TestWithParam<EntryCase>
{
protected:
    // Reset before each case, so that answers, requests and tables of an earlier one are not
    // counted here.
    void SetUp() override { fakehost::reset(); }
};

TEST_P(EntryTest, SendsTheQueriesAndReturns)
{
    const EntryCase &c = GetParam();
    EXPECT_TRUE(fakehost::runIsolated([&c] {
        for (const Answer &a : c.answers)
            fakehost::answer(a.response, a.status);
        fakehost::state().authorized = c.authorized;

        Outcome out = runEntry(c.args);

        // Compares the whole list, so a missing, extra or reordered query fails, and an empty list
        // proves that a refusal came before any query.
        EXPECT_EQ(fakehost::state().queries(), c.queries);
        EXPECT_EQ(out.rc, c.rc);
        EXPECT_EQ(out.msg, c.msg);
        // Outcome starts both characters at '?', so these two checks show that the entry writes
        // them in all the cases, failures included.
        EXPECT_EQ(out.completion, 'Y');
        EXPECT_EQ(out.queryReady, 'N');
        EXPECT_EQ(fakehost::state().tables.size(), static_cast<std::size_t>(c.tables));
        // Exactly one check per run, even when the options are then refused or the check itself
        // says no.
        EXPECT_EQ(fakehost::state().authorizationCalls, 1);
    })) << c.name;
}

// The leading blank lets it follow kBaseText directly; a server group comes after it, joined with
// AND.
const std::string kWhereWV = " WHERE (PRODUCT = 'WV')";

// How arguments become query text. Types are upper-cased, so wv gives PRODUCT = 'WV', while server
// and node names keep their case. A type list ends at the next option, so -t directly before -d,
// or at the end, has no values and adds no WHERE. For -t the first one counts, for -n the last,
// and -n takes its next argument even if it begins with '-'. Values are escaped for both SQL and
// XML: o'k& becomes o''k&amp; with the quote doubled.
INSTANTIATE_TEST_SUITE_P(
    Options, EntryTest,
    testing::Values(
        EntryCase{"nothing after the command", {}, {kTwoSystems}, {kBaseText}, 0, "", 1},
        EntryCase{"types upper-cased and detail",
                  {"-t", "wv", "yb", "-d"},
                  {kTwoSystems},
                  {kBaseText + " WHERE (PRODUCT = 'WV' OR PRODUCT = 'YB')"},
                  0,
                  "",
                  1},
        EntryCase{"second -t ignored",
                  {"-t", "WV", "-t", "YB"},
                  {kTwoSystems},
                  {kBaseText + kWhereWV},
                  0,
                  "",
                  1},
        EntryCase{"-t followed by an option", {"-t", "-d"}, {kTwoSystems}, {kBaseText}, 0, "", 1},
        EntryCase{"-t last", {"-d", "-t"}, {kTwoSystems}, {kBaseText}, 0, "", 1},
        EntryCase{"-T", {"-T", "wv"}, {kTwoSystems}, {kBaseText + kWhereWV}, 0, "", 1},
        EntryCase{"--TYPES", {"--TYPES", "wv"}, {kTwoSystems}, {kBaseText + kWhereWV}, 0, "", 1},
        EntryCase{"--type", {"--type", "wv"}, {kTwoSystems}, {kBaseText + kWhereWV}, 0, "", 1},
        EntryCase{"-n last is ignored",
                  {"-t", "wv", "-n"},
                  {kTwoSystems},
                  {kBaseText + kWhereWV},
                  0,
                  "",
                  1},
        EntryCase{"server kept as typed",
                  {"-S", "srvA"},
                  {nodes(1), kTwoSystems},
                  {validation("srvA"), kBaseText + " WHERE (THRUNODE = 'srvA')"},
                  0,
                  "",
                  1},
        EntryCase{"--servers, two of them",
                  {"--servers", "srvA", "srvB"},
                  {nodes(1), nodes(3), kTwoSystems},
                  {validation("srvA"), validation("srvB"),
                   kBaseText + " WHERE (THRUNODE = 'srvA' OR THRUNODE = 'srvB')"},
                  0,
                  "",
                  1},
        EntryCase{"server name written as a literal",
                  {"-s", "o'k&<x>"},
                  {nodes(1), kTwoSystems},
                  {validation("o''k&amp;&lt;x&gt;"),
                   kBaseText + " WHERE (THRUNODE = 'o''k&amp;&lt;x&gt;')"},
                  0,
                  "",
                  1},
        EntryCase{"type value written as a literal",
                  {"-t", "a'b"},
                  {kTwoSystems},
                  {kBaseText + " WHERE (PRODUCT = 'A''B')"},
                  0,
                  "",
                  1},
        EntryCase{"last -n wins",
                  {"-n", "a", "-n", "b"},
                  {hostAddress("hostB"), kTwoSystems},
                  {hostaddrQuery("b"), hostListing("hostB")},
                  0,
                  "",
                  1},
        EntryCase{"-N",
                  {"-N", "x"},
                  {hostAddress("h"), kTwoSystems},
                  {hostaddrQuery("x"), hostListing("h")},
                  0,
                  "",
                  1},
        EntryCase{"node value taken even when it begins with '-'",
                  {"--node", "-x"},
                  {hostAddress("h"), kTwoSystems},
                  {hostaddrQuery("-x"), hostListing("h")},
                  0,
                  "",
                  1}));

// Authorisation comes first: with both faults present the result is 2 and 001E@S, not the 6 and
// 003E@S of the node and server conflict, and neither sends a query. In these cases an answer with
// no rows is an error without a type filter, while with -t wv it returns 0 with no table and no
// message. An unparsable listing returns the number scripted in the answer, here the 3 given to
// fakehost::rows, and leaves the message empty.
INSTANTIATE_TEST_SUITE_P(
    Failures, EntryTest,
    testing::Values(
        EntryCase{"unauthorised", {"-t", "wv"}, {}, {}, 2, "001E@S", 0, false},
        EntryCase{"unauthorised before the node and server conflict",
                  {"-n", "a", "-s", "b"},
                  {},
                  {},
                  2,
                  "001E@S",
                  0,
                  false},
        EntryCase{"node and servers together", {"-n", "a", "-s", "b"}, {}, {}, 6, "003E@S", 0},
        EntryCase{"hub unreachable", {}, {failed(kUnreachable)}, {kBaseText}, 8, "014E@C", 0},
        EntryCase{
            "request fails", {"-t", "wv"}, {failed(7)}, {kBaseText + kWhereWV}, 8, "099E@S", 0},
        EntryCase{"no rows and no type filter", {}, {systems({})}, {kBaseText}, 8, "099E@S", 0},
        EntryCase{"no rows with a type filter",
                  {"-t", "wv"},
                  {systems({})},
                  {kBaseText + kWhereWV},
                  0,
                  "",
                  0},
        EntryCase{
            "answer cannot be parsed", {}, {ok(fakehost::rows({}, 3))}, {kBaseText}, 3, "", 0}));

// Servers are validated one by one, in the order given, before the listing is requested, and the
// first refusal ends the run. The 006E@S reference carries the name as typed, though the query
// holds it escaped. An unparsable validation answer counts as a refused server and gives 6, not
// the scripted 4, while a failed request gives 8. Repeated servers are not merged. Types come
// before servers in the WHERE clause even when -s comes first on the command line.
INSTANTIATE_TEST_SUITE_P(
    ServerValidation, EntryTest,
    testing::Values(EntryCase{"second server has no rows",
                              {"-s", "A", "B"},
                              {nodes(1), nodes(0), kTwoSystems},
                              {validation("A"), validation("B")},
                              6,
                              "006E@S@2@B@HP",
                              0},
                    EntryCase{"first server has no rows: the second is never asked",
                              {"-s", "A", "B"},
                              {nodes(0), nodes(1)},
                              {validation("A")},
                              6,
                              "006E@S@2@A@HP",
                              0},
                    EntryCase{"validation answer cannot be parsed",
                              {"-s", "A"},
                              {ok(fakehost::rows({{"n"}}, 4))},
                              {validation("A")},
                              6,
                              "006E@S@2@A@HP",
                              0},
                    EntryCase{"server name in the reference as typed",
                              {"-s", "o'k&"},
                              {nodes(0)},
                              {validation("o''k&amp;")},
                              6,
                              "006E@S@2@o'k&@HP",
                              0},
                    EntryCase{"a server given twice is validated twice",
                              {"-s", "A", "A"},
                              {nodes(1), nodes(1), kTwoSystems},
                              {validation("A"), validation("A"),
                               kBaseText + " WHERE (THRUNODE = 'A' OR THRUNODE = 'A')"},
                              0,
                              "",
                              1},
                    EntryCase{"second validation request fails",
                              {"-s", "A", "B"},
                              {nodes(1), failed(kUnreachable)},
                              {validation("A"), validation("B")},
                              8,
                              "014E@C",
                              0},
                    EntryCase{"validation request fails",
                              {"-s", "A"},
                              {failed(1)},
                              {validation("A")},
                              8,
                              "099E@S",
                              0},
                    EntryCase{"types and servers",
                              {"-s", "A", "-t", "wv"},
                              {nodes(1), kTwoSystems},
                              {validation("A"), kBaseText + kWhereWV + " AND (THRUNODE = 'A')"},
                              0,
                              "",
                              1}));

// The first listing query for -s S. The widened query is this same text with an OR group appended,
// so the table builds one from the other.
const std::string kScoped = kBaseText + " WHERE (THRUNODE = 'S')";

// When the first answer to a server listing has rows with the product GX, the listing is asked
// again with those rows' node names added in row order. From A (GX), w (WV) and B (GX) comes OR
// (THRUNODE = 'A' OR THRUNODE = 'B'). Case matters, so gx does not count, and it happens once: the
// GX row C in the second answer causes no third query. Names are escaped but not made unique. If
// the second request fails, nothing is printed, although the first answer had rows.
INSTANTIATE_TEST_SUITE_P(
    SubnodeExpansion, EntryTest,
    testing::Values(
        EntryCase{"no subnode parent agent",
                  {"-s", "S"},
                  {nodes(1), systems({row("a", "WV"), row("gx", "gx")})},
                  {validation("S"), kScoped},
                  0,
                  "",
                  1},
        EntryCase{"two agents widen the query once",
                  {"-s", "S"},
                  {nodes(1), systems({row("A", "GX"), row("w", "WV"), row("B", "GX")}),
                   systems({row("sub1", "GZ"), row("C", "GX")})},
                  {validation("S"), kScoped, kScoped + " OR (THRUNODE = 'A' OR THRUNODE = 'B')"},
                  0,
                  "",
                  1},
        EntryCase{"an agent named twice is named twice",
                  {"-s", "S"},
                  {nodes(1), systems({row("A", "GX"), row("A", "GX")}), kTwoSystems},
                  {validation("S"), kScoped, kScoped + " OR (THRUNODE = 'A' OR THRUNODE = 'A')"},
                  0,
                  "",
                  1},
        EntryCase{"agent name written as a literal",
                  {"-s", "S"},
                  {nodes(1), systems({row("o'k<", "GX")}), kTwoSystems},
                  {validation("S"), kScoped, kScoped + " OR (THRUNODE = 'o''k&lt;')"},
                  0,
                  "",
                  1},
        EntryCase{"second request fails",
                  {"-s", "S"},
                  {nodes(1), systems({row("A", "GX")}), failed(kUnreachable)},
                  {validation("S"), kScoped, kScoped + " OR (THRUNODE = 'A')"},
                  8,
                  "014E@C",
                  0},
        EntryCase{"second request fails otherwise",
                  {"-s", "S"},
                  {nodes(1), systems({row("A", "GX")}), failed(3)},
                  {validation("S"), kScoped, kScoped + " OR (THRUNODE = 'A')"},
                  8,
                  "099E@S",
                  0},
        EntryCase{"first answer empty, no types",
                  {"-s", "S"},
                  {nodes(1), systems({})},
                  {validation("S"), kScoped},
                  8,
                  "099E@S",
                  0},
        EntryCase{"first answer empty, with types",
                  {"-s", "S", "-t", "wv"},
                  {nodes(1), systems({})},
                  {validation("S"), kBaseText + kWhereWV + " AND (THRUNODE = 'S')"},
                  0,
                  "",
                  0},
        EntryCase{"first answer cannot be parsed",
                  {"-s", "S"},
                  {nodes(1), ok(fakehost::rows({row("A", "GX")}, 5))},
                  {validation("S"), kScoped},
                  5,
                  "",
                  0}));

// The longest node name accepted; k65 is one over. The parentheses matter: with braces, 64 and 'n'
// would be taken as a list of two characters.
const std::string k64(64, 'n');
const std::string k65(65, 'n');

// The node flow takes two queries. The first asks for the node's host address; the host name
// inside its NM element goes, escaped, into the second, which lists the systems on that host. A
// type filter is added to the second only. A host name that is missing, 33 characters long or
// holds a wildcard ends the run before the listing, with 004E@S and the node as typed, not the
// host. The result is then 8, but 9 when the child value cannot be extracted.
INSTANTIATE_TEST_SUITE_P(
    NodeFlow, EntryTest,
    testing::Values(EntryCase{"node with a type",
                              {"-n", "nodeA", "-t", "wv"},
                              {hostAddress("hostA"), kTwoSystems},
                              {hostaddrQuery("nodeA"),
                               hostListing("hostA") + " AND (PRODUCT = 'WV')"},
                              0,
                              "",
                              1},
                    EntryCase{"node and host written as literals",
                              {"-n", "no'de&"},
                              {hostAddress("h'o<st>"), kTwoSystems},
                              {hostaddrQuery("no''de&amp;"), hostListing("h''o&lt;st&gt;")},
                              0,
                              "",
                              1},
                    EntryCase{"host name from the first row",
                              {"-n", "nodeA"},
                              {ok(fakehost::rows({{"ip<NM>hostR</NM>"}})), kTwoSystems},
                              {hostaddrQuery("nodeA"), hostListing("hostR")},
                              0,
                              "",
                              1},
                    EntryCase{"node of 64 characters",
                              {"-n", k64},
                              {hostAddress("h"), kTwoSystems},
                              {hostaddrQuery(k64), hostListing("h")},
                              0,
                              "",
                              1},
                    EntryCase{"node of 65 characters refused before any request",
                              {"-n", k65},
                              {},
                              {},
                              8,
                              "004E@S@2@" + k65 + "@HP",
                              0},
                    EntryCase{"child value extraction fails",
                              {"-n", "nodeA"},
                              {ok(fakehost::noChild(2, "<NM>h</NM>\n"))},
                              {hostaddrQuery("nodeA")},
                              9,
                              "004E@S@2@nodeA@HP",
                              0},
                    EntryCase{"no host address rows",
                              {"-n", "nodeA"},
                              {systems({})},
                              {hostaddrQuery("nodeA")},
                              8,
                              "004E@S@2@nodeA@HP",
                              0},
                    EntryCase{"host name longer than 32",
                              {"-n", "nodeA"},
                              {hostAddress(std::string(33, 'h'))},
                              {hostaddrQuery("nodeA")},
                              8,
                              "004E@S@2@nodeA@HP",
                              0},
                    /* A host name that holds the hub's wildcard is no host name, as one too
                     * long is not: it would list other hosts' systems. */
                    EntryCase{"host name that is the wildcard",
                              {"-n", "nodeA"},
                              {hostAddress("*")},
                              {hostaddrQuery("nodeA")},
                              8,
                              "004E@S@2@nodeA@HP",
                              0},
                    EntryCase{"host name that holds the wildcard",
                              {"-n", "nodeA"},
                              {hostAddress("host*")},
                              {hostaddrQuery("nodeA")},
                              8,
                              "004E@S@2@nodeA@HP",
                              0},
                    EntryCase{"host address request fails",
                              {"-n", "nodeA"},
                              {failed(kUnreachable)},
                              {hostaddrQuery("nodeA")},
                              8,
                              "014E@C",
                              0},
                    EntryCase{"listing request fails",
                              {"-n", "nodeA"},
                              {hostAddress("h"), failed(9)},
                              {hostaddrQuery("nodeA"), hostListing("h")},
                              8,
                              "099E@S",
                              0},
                    EntryCase{"systems on the host: no rows",
                              {"-n", "nodeA"},
                              {hostAddress("h"), systems({})},
                              {hostaddrQuery("nodeA"), hostListing("h")},
                              8,
                              "099E@S",
                              0}));

// The worked example: -t wv -s srvA, step by step.
TEST(Entry, WorkedExample)
{
    fakehost::reset();
    EXPECT_TRUE(fakehost::runIsolated([] {
        // Answers the validation of srvA: a single row is enough, and its content need not match
        // the server's name.
        fakehost::answer(fakehost::rows({{"sysA"}}));
        fakehost::answer(fakehost::rows({row("sysA", "WV", "06.30", "LVL=02;BLD=1", "Y"),
                                         row("sysB", "WV", "06.22", "x", "N")}));

        Outcome out = runEntry({"-t", "wv", "-s", "srvA"});

        const fakehost::State &s = fakehost::state();
        // The inner parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        EXPECT_EQ(s.queries(), (std::vector<std::string>{
                                   validation("srvA"),
                                   kBaseText + " WHERE (PRODUCT = 'WV') AND (THRUNODE = 'srvA')"}));
        EXPECT_EQ(out.rc, 0);
        EXPECT_EQ(out.msg, "");
        EXPECT_EQ(out.completion, 'Y');
        EXPECT_EQ(out.queryReady, 'N');
        // The module's own arrays follow the same rule as the query: the type upper-cased, the
        // server as typed.
        EXPECT_EQ(clitest::strings(m_agentTypeArray), std::vector<std::string>{"WV"});
        EXPECT_EQ(clitest::strings(m_serversArray), std::vector<std::string>{"srvA"});
        EXPECT_EQ(m_numAgentTypes, 1);
        EXPECT_EQ(m_numServers, 1);
        EXPECT_TRUE(s.twoDigitTypeCalls.empty());
        // ASSERT leaves the body here if there is no table, so tables[0] below is not read out of
        // range.
        ASSERT_EQ(s.tables.size(), 1u);
        const fakehost::Table &t = s.tables[0];
        EXPECT_EQ(t.headings, (std::vector<std::string>{"001U", "002U", "003U", "008U"}));
        EXPECT_EQ(t.columns, 4);
        EXPECT_EQ(t.a, 1);
        EXPECT_EQ(t.b, 0);
        EXPECT_EQ(t.c, 1);
        EXPECT_EQ(t.resourceFile, "hxosystemsUsg.xml");
        EXPECT_EQ(t.rowCount, 2);
        // The version column joins VERSION with the LVL value from RESERVED: 06.30 and LVL=02 give
        // 06.30.02. The reserved text x has no LVL, so 06.22 becomes 06.22.XX.
        EXPECT_EQ(t.rows, (std::vector<std::vector<std::string>>{{"sysA", "WV", "06.30.02", "Y"},
                                                                 {"sysB", "WV", "06.22.XX", "N"}}));
    }));
}

// The second answer replaces the first. They have 3 and 2 rows, so a listing that joined them
// would show 5.
TEST(Entry, SubnodeExpansionShowsTheSecondAnswerOnly)
{
    fakehost::reset();
    EXPECT_TRUE(fakehost::runIsolated([] {
        fakehost::answer(fakehost::rows({{"n"}}));
        // Row A has the product GX, which is what makes the entry send the second listing query.
        fakehost::answer(fakehost::rows({row("A", "GX"), row("w", "WV")}));
        // Repeats both earlier rows, as the widened query still covers S, and adds one for the
        // subnode.
        fakehost::answer(
            fakehost::rows({row("A", "GX"), row("w", "WV"), row("sub", "GZ", "1", "")}));
        Outcome out = runEntry({"-s", "S"});
        EXPECT_EQ(out.rc, 0);
        ASSERT_EQ(fakehost::state().tables.size(), 1u);
        const fakehost::Table &t = fakehost::state().tables[0];
        ASSERT_EQ(t.rowCount, 3);
        // An empty RESERVED gives level 00, unlike the x of the worked example, which gives XX, so
        // version 1 is shown as 1.00. The Y is the default of row().
        EXPECT_EQ(t.rows[2], (std::vector<std::string>{"sub", "GZ", "1.00", "Y"}));
    }));
}

TEST(Entry, OptionFlags)
{
    struct FlagCase {
        std::vector<std::string> args;
        int detail, nonStandard;
    };
    // These flags are matched by exact case: -D, -NS and --Detail leave both at 0, whereas -T, -N
    // and --TYPES are accepted by the Options cases. The last two rows show that an option before
    // the flag does not swallow it: -t stops at -d with no value, and -n takes only x.
    const FlagCase cases[] = {
        {{"-d"}, 1, 0},
        {{"--detail"}, 1, 0},
        {{"-ns"}, 0, 1},
        {{"--nonstandard"}, 0, 1},
        {{"-D", "-NS", "--Detail"}, 0, 0},
        {{"-ns", "-d"}, 1, 1},
        {{"-t", "-d"}, 1, 0},
        {{"-n", "x", "-d"}, 1, 0},
    };
    for (const FlagCase &c : cases) {
        fakehost::reset();
        EXPECT_TRUE(fakehost::runIsolated([&c] {
            // An unauthorised run sends no query, so no answer has to be scripted.
            fakehost::state().authorized = false; // the flags are set before authorisation
            runEntry(c.args);
            EXPECT_EQ(detailOption, c.detail);
            EXPECT_EQ(nonStandardOption, c.nonStandard);
        })) << clitest::join(c.args);
    }
}

// Texts that would not fit the message buffer are never sent and never cut.
TEST(Entry, TextsThatDoNotFitAreNeverSent)
{
    // As long as the whole buffer, so it cannot fit even before any query text is put around it.
    const std::string huge(HX_MSGBUF_SIZE, 'v');
    struct BoundCase {
        const char *name;
        std::vector<std::string> args;
        std::vector<Answer> answers;
        std::size_t requests;
    };
    // Each name takes about a tenth of the buffer and fits by itself, but twelve of them come to
    // about 1.2 times its size. The number at the end keeps them distinct.
    std::vector<std::vector<std::string>> manyAgents;
    for (int i = 0; i < 12; ++i)
        manyAgents.push_back(row(std::string(HX_MSGBUF_SIZE / 10, 'g') + std::to_string(i), "GX"));
    // The two half-length types nearly fill the buffer together, and the query text around them
    // pushes it over. With the subnode agents, the validation and the first listing are sent,
    // hence 2, and the widened query is refused. The long node gets 099E@S, not the 004E@S@2@
    // reference of a 65-character node: that reference repeats the name, which alone is as long as
    // the buffer.
    const BoundCase cases[] = {
        {"long type", {"-t", huge}, {}, 0},
        {"many types",
         {"-t", huge.substr(0, HX_MSGBUF_SIZE / 2), huge.substr(0, HX_MSGBUF_SIZE / 2)},
         {},
         0},
        {"long server", {"-s", huge}, {}, 0},
        {"long node", {"-n", huge}, {}, 0},
        {"many subnode agents", {"-s", "S"}, {nodes(1), systems(manyAgents)}, 2},
    };
    for (const BoundCase &c : cases) {
        fakehost::reset();
        EXPECT_TRUE(fakehost::runIsolated([&c] {
            for (const Answer &a : c.answers)
                fakehost::answer(a.response, a.status);
            Outcome out = runEntry(c.args);
            EXPECT_EQ(out.rc, 8);
            EXPECT_EQ(out.msg, "099E@S");
            EXPECT_EQ(out.completion, 'Y');
            EXPECT_EQ(fakehost::state().requests.size(), c.requests);
            // In the subnode case the first listing was answered with rows, yet nothing of it is
            // printed.
            EXPECT_TRUE(fakehost::state().tables.empty());
        })) << c.name;
    }
}

} // namespace
