// The managed-system table, the nothing-found message and the list clause builders.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/hostsvc.h"
#include "tests/vrxcli/entry.h"

namespace
{

using clitest::kServerAffinity;
using clitest::row;
using Rows = std::vector<std::vector<std::string>>;

// Runs the managed-system listing against scripted answers and checks the table rows, the
// nothing-found message and the WHERE clauses it builds. Table and nothing-found cases set the
// program's global options and filter lists inside a child process, so one case cannot leak into
// the next. They then read back what fakehost recorded, along with the message buffer. The clause
// builders take their list as an argument and run in the test process itself.
const std::string kAffinity33 = std::string(kServerAffinity) + "9";

// One scripted answer with the options in force, followed by what displayInfo must return, show
// and look up.
struct TableCase {
    const char *name;
    int detail, nonStandard, types;
    // Maps an affinity to the product code that the scripted lookup gives back; an affinity
    // missing here has no product.
    std::map<std::string, std::string> twoDigitTypes;
    std::string response;
    // Status the table service reports. When it is not zero the table is still recorded, but
    // displayInfo must return 8.
    int outputStatus;
    // expected
    int rc;
    Rows shown; // empty: no table
    // The affinities looked up, in order; empty when neither option asks for classification.
    std::vector<std::string> twoDigitTypeCalls;
    std::string nothingKey; // "" when no nothing-found message
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name and not
// the raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const TableCase &c)
{
    return out << c.name;
}

class DisplayInfoTest : public testing::TestWithParam<TableCase>
{
protected:
    void SetUp() override { fakehost::reset(); }
};

TEST_P(DisplayInfoTest, BuildsTheRows)
{
    const TableCase &c = GetParam();
    // A failed check inside the child reaches this process only through the result of runIsolated,
    // hence the EXPECT_TRUE around it. An ASSERT in the lambda leaves the lambda alone.
    EXPECT_TRUE(fakehost::runIsolated([&c] {
        detailOption = c.detail;
        nonStandardOption = c.nonStandard;
        for (int i = 0; i < c.types; ++i)
            m_agentTypeArray.append(VRX::String("WV"));
        // The count is a global apart from the array, so both must be set to agree.
        m_numAgentTypes = c.types;
        fakehost::state().twoDigitTypes = c.twoDigitTypes;
        fakehost::state().outputStatus = c.outputStatus;
        fakehost::MessageBuffer buf;
        // Marker text that tells the outcomes apart: it survives when rows are shown, is emptied
        // with the nothing-found message, and gives way to the failure reference when the result
        // is 8.
        std::strcpy(*buf.slot(), "the query");
        // displayInfo takes a pointer to writable text, so it works on a copy and the shared case
        // stays unchanged.
        std::string response = c.response;
        char completion = 'N';

        int rc = displayInfo(buf.slot(), &response[0], &completion);

        const fakehost::State &s = fakehost::state();
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(s.twoDigitTypeCalls, c.twoDigitTypeCalls);
        const bool tableExpected = !c.shown.empty() || c.outputStatus != 0;
        // This has to be an ASSERT, since tables[0] is read next.
        ASSERT_EQ(s.tables.size(), tableExpected ? 1u : 0u);
        if (tableExpected) {
            // Only the detail option adds the fifth column. The nonstandard option classifies rows
            // too, but uses the verdict just to leave rows out.
            const int columns = c.detail ? 5 : 4;
            const fakehost::Table &t = s.tables[0];
            EXPECT_EQ(t.columns, columns);
            std::vector<std::string> headings = {"001U", "002U", "003U", "008U"};
            if (c.detail)
                headings.push_back("014U");
            EXPECT_EQ(t.headings, headings);
            EXPECT_EQ(t.rowCount, static_cast<int>(t.rows.size()));
            EXPECT_EQ(t.rows, c.shown);
        }
        if (c.nothingKey.empty()) {
            EXPECT_TRUE(s.messages.empty());
        } else {
            ASSERT_EQ(s.messages.size(), 1u);
            EXPECT_EQ(s.messages[0].key, c.nothingKey);
            EXPECT_EQ(s.messages[0].file, "hxolistsystemsErr.xml");
            EXPECT_EQ(s.messages[0].flag, 1);
        }
        // Result 8 alone sets the completion flag. An answer that cannot be parsed returns 6, yet
        // it takes the other branch: message 002I, an emptied buffer and completion still 'N'.
        if (c.rc == 8) {
            EXPECT_STREQ(buf.text(), "099E@S");
            EXPECT_EQ(completion, 'Y');
        } else {
            EXPECT_STREQ(buf.text(), c.nothingKey.empty() ? "the query" : "");
            EXPECT_EQ(completion, 'N');
        }
        EXPECT_TRUE(buf.sentinelIntact());
    }));
}

const std::string kStd = kServerAffinity;
// The third and fourth values of a row combine into the displayed version: "1" with "LVL=03" is
// shown as 1.03.
const std::string kRows2 = fakehost::rows(
    {row("a", "WV", "1", "LVL=03", "Y", "affA"), row("b", "YB", "2", "LVL=04", "N", "affB")});
// A row is standard when the product found for its affinity equals its own code exactly, or, as
// the HV rows show, when the affinity is the server's own. Each row below tries one way to pass or
// fail.
const std::string kClassified = fakehost::rows({
    row("std", "WV", "1", "LVL=01", "Y", "affWV"),        // standard for WV
    row("other", "WV", "1", "LVL=01", "Y", "affYB"),      // the affinity of another product
    row("hv", "HV", "1", "LVL=01", "Y", kStd),            // the server's own affinity
    row("hvlong", "HV", "1", "LVL=01", "Y", kAffinity33), // cut to 32, then standard
    row("case", "wv", "1", "LVL=01", "Y", "affWV"),       // code differs in case only
    row("unknown", "KP", "1", "LVL=01", "Y", "none"),     // no product for the affinity
});
const std::map<std::string, std::string> kTypes = {{"affWV", "WV"}, {"affYB", "YB"}};
// One lookup for each row in answer order, with no caching, so affWV appears twice. The
// 33-character affinity is looked up whole; the cut to 32 comes afterwards.
const std::vector<std::string> kClassifiedCalls = {"affWV",     "affYB", kStd,
                                                   kAffinity33, "affWV", "none"};

// A level counts only as "LVL=" and exactly two digits, so "bad", "", "LVL=1" and "LVL=123" all
// fall back. The fallback is 00 for GZ and for HV with the server's affinity, otherwise XX. The
// long affinity therefore gives 1.00 once classification has cut it, but 1.XX without
// classification. An answer with no rows is a failure, result 8, unless a type filter was set;
// then it is message 002I with result 0.
INSTANTIATE_TEST_SUITE_P(
    Tables, DisplayInfoTest,
    testing::Values(
        TableCase{"plain: no classification, answer order",
                  0,
                  0,
                  0,
                  kTypes,
                  kRows2,
                  0,
                  0,
                  Rows{{"a", "WV", "1.03", "Y"}, {"b", "YB", "2.04", "N"}},
                  {},
                  ""},
        TableCase{"detail: verdict column", 1, 0, 0, kTypes, kClassified, 0, 0,
                  Rows{{"std", "WV", "1.01", "Y", "Yes"},
                       {"other", "WV", "1.01", "Y", "No"},
                       {"hv", "HV", "1.01", "Y", "Yes"},
                       {"hvlong", "HV", "1.01", "Y", "Yes"},
                       {"case", "wv", "1.01", "Y", "No"},
                       {"unknown", "KP", "1.01", "Y", "No"}},
                  kClassifiedCalls, ""},
        TableCase{"nonstandard without detail: 4 columns, No rows only", 0, 1, 0, kTypes,
                  kClassified, 0, 0,
                  Rows{{"other", "WV", "1.01", "Y"},
                       {"case", "wv", "1.01", "Y"},
                       {"unknown", "KP", "1.01", "Y"}},
                  kClassifiedCalls, ""},
        TableCase{"detail and nonstandard", 1, 1, 0, kTypes, kClassified, 0, 0,
                  Rows{{"other", "WV", "1.01", "Y", "No"},
                       {"case", "wv", "1.01", "Y", "No"},
                       {"unknown", "KP", "1.01", "Y", "No"}},
                  kClassifiedCalls, ""},
        TableCase{"nonstandard, every row standard",
                  0,
                  1,
                  0,
                  kTypes,
                  fakehost::rows({row("std", "WV", "1", "LVL=01", "Y", "affWV")}),
                  0,
                  0,
                  Rows{},
                  {"affWV"},
                  "002I"},
        TableCase{
            "reserved fallbacks",
            0,
            0,
            0,
            kTypes,
            fakehost::rows({row("gz", "GZ", "1", "bad"), row("hv", "HV", "2", "", "Y", kStd),
                            row("hvother", "HV", "3", "LVL=1", "Y", "x"),
                            row("wv", "WV", "4", "LVL=123"), row("empty", "WV", "", "LVL=07")}),
            0,
            0,
            Rows{{"gz", "GZ", "1.00", "Y"},
                 {"hv", "HV", "2.00", "Y"},
                 {"hvother", "HV", "3.XX", "Y"},
                 {"wv", "WV", "4.XX", "Y"},
                 {"empty", "WV", ".07", "Y"}},
            {},
            ""},
        TableCase{"the cut affinity serves the fallback",
                  1,
                  0,
                  0,
                  {},
                  fakehost::rows({row("hvlong", "HV", "1", "", "Y", kAffinity33)}),
                  0,
                  0,
                  Rows{{"hvlong", "HV", "1.00", "Y", "Yes"}},
                  {kAffinity33},
                  ""},
        TableCase{"without classification the fallback sees the whole affinity",
                  0,
                  0,
                  0,
                  {},
                  fakehost::rows({row("hvlong", "HV", "1", "", "Y", kAffinity33)}),
                  0,
                  0,
                  Rows{{"hvlong", "HV", "1.XX", "Y"}},
                  {},
                  ""},
        TableCase{"no rows, no type filter", 0, 0, 0, {}, fakehost::rows({}), 0, 8, Rows{}, {}, ""},
        TableCase{
            "no rows, type filter", 0, 0, 1, {}, fakehost::rows({}), 0, 0, Rows{}, {}, "002I"},
        TableCase{"answer cannot be parsed",
                  0,
                  0,
                  0,
                  {},
                  fakehost::rows({row("a", "WV")}, 6),
                  0,
                  6,
                  Rows{},
                  {},
                  "002I"},
        TableCase{"table service fails",
                  0,
                  0,
                  0,
                  {},
                  kRows2,
                  1,
                  8,
                  Rows{{"a", "WV", "1.03", "Y"}, {"b", "YB", "2.04", "N"}},
                  {},
                  ""}));

// The type and server filters in force, with the message key and parameters they must lead to.
struct NothingCase {
    std::vector<std::string> types, servers;
    std::string key;
    std::vector<std::string> params;
};

std::ostream &operator<<(std::ostream &out, const NothingCase &c)
{
    return out << c.key << " " << clitest::join(c.types) << " / " << clitest::join(c.servers);
}

class NothingReturnedTest : public testing::TestWithParam<NothingCase>
{
protected:
    void SetUp() override { fakehost::reset(); }
};

// Fills both filter lists and their separate counts, then checks the one message sent and that the
// query text is cleared.
TEST_P(NothingReturnedTest, NamesWhatWasAskedFor)
{
    const NothingCase &c = GetParam();
    EXPECT_TRUE(fakehost::runIsolated([&c] {
        for (const std::string &t : c.types)
            m_agentTypeArray.append(VRX::String(t.c_str()));
        for (const std::string &s : c.servers)
            m_serversArray.append(VRX::String(s.c_str()));
        m_numAgentTypes = static_cast<int>(c.types.size());
        m_numServers = static_cast<int>(c.servers.size());
        fakehost::MessageBuffer buf;
        std::strcpy(*buf.slot(), "SELECT something");

        displayNothingReturned(buf.slot());

        EXPECT_STREQ(buf.text(), "");
        EXPECT_EQ((*buf.slot())[1], 'E'); // only the first character is written
        // Exactly one message is required before messages[0] is read.
        ASSERT_EQ(fakehost::state().messages.size(), 1u);
        const fakehost::Message &m = fakehost::state().messages[0];
        EXPECT_EQ(m.key, c.key);
        EXPECT_EQ(m.params, c.params);
        EXPECT_EQ(m.count, static_cast<int>(c.params.size()));
        EXPECT_EQ(m.file, "hxolistsystemsErr.xml");
        EXPECT_EQ(m.flag, 1);
    }));
}

// Key 005I, with two parameters, needs both types and servers. Servers alone still give 002I with
// an empty parameter, so they are not named. Values are joined with ", " and an empty entry keeps
// its separator: "" and "YB" give ", YB".
INSTANTIATE_TEST_SUITE_P(
    Lists, NothingReturnedTest,
    testing::Values(NothingCase{{"WV"}, {}, "002I", {"WV"}},
                    NothingCase{{"WV", "YB"}, {"A", "B"}, "005I", {"WV, YB", "A, B"}},
                    NothingCase{{}, {"A"}, "002I", {""}}, NothingCase{{}, {}, "002I", {""}},
                    NothingCase{{"", "YB"}, {}, "002I", {", YB"}}));

// One call of a clause builder and the text it must add. The type builder takes no joinWithAnd, so
// that field has no effect when server is false.
struct ClauseCase {
    const char *name;
    bool server; // appendServerFilterToQuery, else appendAgentTypeFilterToQuery
    std::vector<std::string> values;
    bool firstClause, joinWithAnd;
    std::string appended;
};

std::ostream &operator<<(std::ostream &out, const ClauseCase &c)
{
    return out << c.name;
}

class ClauseTest : public testing::TestWithParam<ClauseCase>
{
};

TEST_P(ClauseTest, AppendsTheClause)
{
    const ClauseCase &c = GetParam();
    VRX::Array<VRX::String> list;
    for (const std::string &v : c.values)
        list.append(VRX::String(v.c_str()));
    fakehost::MessageBuffer buf;
    // The leading "Q" shows that the builders append to the text already there.
    std::strcpy(*buf.slot(), "Q");
    if (c.server)
        appendServerFilterToQuery(buf.slot(), list, c.firstClause, c.joinWithAnd);
    else
        appendAgentTypeFilterToQuery(buf.slot(), list, c.firstClause);
    EXPECT_EQ(buf.text(), "Q" + c.appended);
    EXPECT_TRUE(buf.sentinelIntact());
}

// The first clause opens with WHERE whatever joinWithAnd says. Later ones open with AND, or with
// OR for a server clause when joinWithAnd is false. Several values are joined by OR inside
// parentheses, which keeps them together beside other clauses. Values are escaped as literals:
// it's <a&b> has its apostrophe doubled and its markup characters turned into entities.
INSTANTIATE_TEST_SUITE_P(
    Builders, ClauseTest,
    testing::Values(
        ClauseCase{"one type, first", false, {"WV"}, true, false, " WHERE (PRODUCT = 'WV')"},
        ClauseCase{"two types",
                   false,
                   {"WV", "YB"},
                   false,
                   false,
                   " AND (PRODUCT = 'WV' OR PRODUCT = 'YB')"},
        ClauseCase{"one server, AND", true, {"srvA"}, false, true, " AND (THRUNODE = 'srvA')"},
        ClauseCase{"two servers, OR",
                   true,
                   {"srvA", "srvB"},
                   false,
                   false,
                   " OR (THRUNODE = 'srvA' OR THRUNODE = 'srvB')"},
        ClauseCase{
            "first clause wins over AND", true, {"s"}, true, true, " WHERE (THRUNODE = 's')"},
        ClauseCase{
            "first clause wins over OR", true, {"s"}, true, false, " WHERE (THRUNODE = 's')"},
        ClauseCase{"literal",
                   true,
                   {"it's <a&b>"},
                   false,
                   true,
                   " AND (THRUNODE = 'it''s &lt;a&amp;b&gt;')"}));

// A clause that does not fit must replace the whole query with the failure reference, not leave a
// truncated one.
TEST(Clauses, ClauseThatDoesNotFitLeavesFailure)
{
    VRX::Array<VRX::String> list;
    list.append(VRX::String("srvA"));
    fakehost::MessageBuffer buf;
    // Filling up to ten bytes before HX_MSGBUF_SIZE leaves room for nine more characters and the
    // NUL, while the server clause for srvA needs 24.
    std::memset(*buf.slot(), 'q', HX_MSGBUF_SIZE - 10);
    (*buf.slot())[HX_MSGBUF_SIZE - 10] = '\0';
    appendServerFilterToQuery(buf.slot(), list, false, true);
    EXPECT_STREQ(buf.text(), "099E@S");
    // The short failure text would leave plenty of room for this clause, so the unchanged buffer
    // shows that a builder adds nothing after an earlier failure. Builders can thus be called in a
    // row and the failure still be seen at the end.
    appendAgentTypeFilterToQuery(buf.slot(), list, false);
    EXPECT_STREQ(buf.text(), "099E@S");
    EXPECT_TRUE(buf.sentinelIntact());
}

} // namespace
