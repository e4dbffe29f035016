/* The answer: written from rows, read back into value arrays and child values. */
#include "platform/host/hub/hubanswer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Drives the writer in the order it needs: the column names, then each row's cells between
// beginRow and endRow, then end, which completes the text. Cells go in by pointer and length, so a
// NUL inside a value reaches the writer. Nothing here compares a row's width with the column
// count; the callers pass rows that fit.
std::string answerOf(const std::vector<const char *> &columns, const Rows &rows)
{
    std::string answer;
    hub::AnswerWriter writer(answer);
    writer.begin(columns.data(), columns.size());
    for (const auto &row : rows) {
        writer.beginRow();
        for (const std::string &value : row)
            writer.cell(reinterpret_cast<const unsigned char *>(value.data()), value.size());
        writer.endRow();
    }
    writer.end();
    return answer;
}

/* Parses into `columns` columns; the status, and the rows when it succeeded. */
int parse(const std::string &answer, int columns, Rows &rows)
{
    rows.clear();
    // Neither -1 nor the non-null pointer below is a result the parser may leave behind, so
    // outputs it did not set show up in the checks that follow.
    int rowCount = -1;
    char **values = reinterpret_cast<char **>(&rowCount); /* must be replaced */
    int status = hub::parseAnswerIntoArray(answer, columns, &rowCount, &values);
    // A refusal and an accepted answer without rows leave the same outputs, a zero count and a
    // null array, so there is nothing to free on this path.
    if (status != hub::kAnswerOk || rowCount == 0) {
        EXPECT_EQ(rowCount, 0);
        EXPECT_EQ(values, nullptr);
        return status;
    }
    // The values lie in one flat array, row after row: with 2 columns, row 1 starts at index 2.
    // Each is copied as a C text, up to its first NUL.
    for (int r = 0; r < rowCount; ++r) {
        rows.emplace_back();
        for (int c = 0; c < columns; ++c)
            rows.back().emplace_back(values[r * columns + c]);
    }
    // The caller owns every value and the array itself, each a separate allocation. The values go
    // first, since their pointers are held in the array.
    for (int i = 0; i < rowCount * columns; ++i)
        std::free(values[i]);
    std::free(values);
    return status;
}

// Each value is written beside a fixed second cell, so a value that spilled over or swallowed its
// neighbour would show in that column too.
TEST(AnswerValues, SurviveTheRoundTrip)
{
    // The list mixes markup characters, line ends, control bytes, and bytes that are not valid
    // UTF-8. The literal with \x01 is split because the c of "char" would otherwise be read as
    // another hexadecimal digit, and the explicit length of 8 keeps the bytes after the NUL in the
    // string.
    const std::vector<std::string> values = {
        "",
        "plain",
        "<&>\"'",
        "]]>",
        "ip.pipe:#10.1.2.3[1918]<NM>hostA</NM>",
        "line\nfeed\ttab",
        "carriage\rreturn\r\n",
        "ctrl\x01" "char",
        std::string("nul\0byte", 8),
        "del\x7f",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "latin1 caf\xe9",
        "truncated \xe2\x82",
        "surrogate \xed\xa0\x80",
        "not a char \xef\xbf\xbe",
        "  spaces kept  ",
        std::string(100000, 'x'),
    };
    Rows rows;
    for (const std::string &value : values)
        rows.push_back({value, "second"});
    Rows back;
    ASSERT_EQ(parse(answerOf({"NODE", "HOSTADDR"}, rows), 2, back), hub::kAnswerOk);
    // Fatal on a difference, because the loop below uses the positions of `rows` to index `back`.
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        /* A value is a C text: it ends at its first NUL. */
        std::string expected = rows[i][0].c_str();
        EXPECT_EQ(back[i][0], expected) << "value " << i;
        EXPECT_EQ(back[i][1], "second");
    }
}

// A value's own tags must not become elements of the answer, so they are written as entities
// inside the cell.
TEST(AnswerValues, MarkupInAValueIsEscapedText)
{
    std::string answer = answerOf({"HOSTADDR"}, {{"#1[1]<NM>hostA</NM>"}});
    EXPECT_NE(answer.find("<c>#1[1]&lt;NM&gt;hostA&lt;/NM&gt;</c>"), std::string::npos) << answer;
    // A control character such as \x01 has no place in XML 1.0 text, so the whole value is written
    // as hexadecimal: 'a' is 61 and the control byte 01, which gives 6101.
    EXPECT_NE(answerOf({"V"}, {{"a\x01"}}).find("<c enc=\"hex\">6101</c>"), std::string::npos);
}

TEST(AnswerRows, NoRowsGiveNoArray)
{
    Rows back;
    EXPECT_EQ(parse(answerOf({"NODE"}, {}), 1, back), hub::kAnswerOk);
    EXPECT_TRUE(back.empty());
}

// The row number stands in two columns, so a lost, repeated or swapped row makes the comparison
// fail.
TEST(AnswerRows, ManyRowsKeepTheirOrder)
{
    Rows rows;
    for (int i = 0; i < 5000; ++i)
        rows.push_back({std::to_string(i), "p" + std::to_string(i), ""});
    Rows back;
    ASSERT_EQ(parse(answerOf({"A", "B", "C"}, rows), 3, back), hub::kAnswerOk);
    EXPECT_EQ(back, rows);
}

// One answer that must be refused. `columns` is the count asked of the parser, which may differ
// from what the text declares, and `what` names the case in a failure message.
struct BadAnswer {
    const char *what;
    std::string answer;
    int columns;
    int status;
};

class AnswerRefused : public testing::TestWithParam<BadAnswer> {};

// The call goes through parse, so every refusal is also checked to give a zero count and a null
// array.
TEST_P(AnswerRefused, WithThisStatus)
{
    Rows back;
    EXPECT_EQ(parse(GetParam().answer, GetParam().columns, back), GetParam().status)
        << GetParam().what;
}

// Left open on purpose: a case appends its rows and the closing answer tag. It declares two
// columns, so a fitting row has two cells.
const char kHead[] = "<answer><columns><name>A</name><name>B</name></columns>";

// A readable answer whose column or cell count does not fit is a mismatch, even with no rows; text
// that breaks the answer's form is malformed. The short row after a good one makes the parser fail
// when it has already read values. Three hexadecimal digits make no whole number of bytes. In the
// DOCTYPE case &b; would stand for six times ten characters, but the answer is refused instead of
// expanded.
INSTANTIATE_TEST_SUITE_P(
    Hub, AnswerRefused,
    testing::Values(
        BadAnswer{"fewer columns asked", answerOf({"A", "B"}, {{"1", "2"}}), 1, hub::kAnswerMismatch},
        BadAnswer{"more columns asked", answerOf({"A", "B"}, {{"1", "2"}}), 3, hub::kAnswerMismatch},
        BadAnswer{"more columns asked, no rows", answerOf({"A", "B"}, {}), 3, hub::kAnswerMismatch},
        BadAnswer{"a short row", std::string(kHead) + "<row><c>1</c></row></answer>", 2,
                  hub::kAnswerMismatch},
        BadAnswer{"a long row", std::string(kHead) + "<row><c>1</c><c>2</c><c>3</c></row></answer>",
                  2, hub::kAnswerMismatch},
        BadAnswer{"a good row, then a short one",
                  std::string(kHead) + "<row><c>1</c><c>2</c></row><row><c/></row></answer>", 2,
                  hub::kAnswerMismatch},
        BadAnswer{"no columns element", "<answer><row><c>1</c></row></answer>", 1,
                  hub::kAnswerMalformed},
        BadAnswer{"empty text", "", 1, hub::kAnswerMalformed},
        BadAnswer{"not XML", "SELECT", 1, hub::kAnswerMalformed},
        BadAnswer{"another root", "<rows/>", 1, hub::kAnswerMalformed},
        BadAnswer{"markup in a cell", std::string(kHead) + "<row><c><b/></c><c/></row></answer>",
                  2, hub::kAnswerMalformed},
        BadAnswer{"text between cells", std::string(kHead) + "<row>x<c/><c/></row></answer>", 2,
                  hub::kAnswerMalformed},
        BadAnswer{"unknown cell attribute",
                  std::string(kHead) + "<row><c enc=\"b64\">AA</c><c/></row></answer>", 2,
                  hub::kAnswerMalformed},
        BadAnswer{"odd hexadecimal", std::string(kHead) + "<row><c enc=\"hex\">616</c><c/></row></answer>",
                  2, hub::kAnswerMalformed},
        BadAnswer{"a bare &", std::string(kHead) + "<row><c>a&b</c><c/></row></answer>", 2,
                  hub::kAnswerMalformed},
        BadAnswer{"a comment", std::string(kHead) + "<!-- x --><row><c/><c/></row></answer>", 2,
                  hub::kAnswerMalformed},
        BadAnswer{"DOCTYPE with expanding entities",
                  "<!DOCTYPE answer [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>" +
                      std::string(kHead) + "<row><c>&b;</c><c/></row></answer>",
                  2, hub::kAnswerMalformed},
        BadAnswer{"zero columns asked", answerOf({"A"}, {}), 0, hub::kAnswerBadArgument}));

TEST(AnswerRefused, EveryTruncationFailsAndLeaksNothing)
{
    // An escaped character and an empty cell are included so that some cuts fall inside an entity
    // or between the tags of an empty value.
    const std::string answer = answerOf({"A", "B"}, {{"one", "t&o"}, {"", "x"}});
    for (std::size_t length = 0; length < answer.size(); ++length) {
        Rows back;
        // A cut may fall in the header, in a tag or after a complete row; each must count as
        // malformed, not as an answer with fewer rows.
        int status = parse(answer.substr(0, length), 2, back);
        /* Only the final line end may go. */
        if (answer.compare(length, std::string::npos, "\n") == 0)
            EXPECT_EQ(status, hub::kAnswerOk);
        else
            EXPECT_EQ(status, hub::kAnswerMalformed) << "cut at " << length;
    }
}

// One output is null at a time while the answer and the column count are good, so the refusal can
// only come from that output.
TEST(AnswerRefused, NullOutputsAreRefused)
{
    int rows = 0;
    char **values = nullptr;
    const std::string answer = answerOf({"A"}, {});
    EXPECT_EQ(hub::parseAnswerIntoArray(answer, 1, nullptr, &values), hub::kAnswerBadArgument);
    EXPECT_EQ(hub::parseAnswerIntoArray(answer, 1, &rows, nullptr), hub::kAnswerBadArgument);
}

// `found` tells a missing child, which gives a null pointer, from an empty one, which gives an
// empty text. `value` is compared only when `found` is true.
struct ChildCase {
    const char *what;
    std::vector<std::string> hostaddrs; /* one row each */
    bool found;
    const char *value;
};

class ChildValue : public testing::TestWithParam<ChildCase> {};

// HOSTADDR is the second column, so it has to be looked up by name. The status is kAnswerOk
// whether or not a child exists; only the pointer tells the two apart.
TEST_P(ChildValue, OfTheFirstValue)
{
    Rows rows;
    for (const std::string &value : GetParam().hostaddrs)
        rows.push_back({"node", value});
    std::string answer = answerOf({"NODE", "HOSTADDR"}, rows);
    char *value = reinterpret_cast<char *>(&rows); /* must be replaced */
    ASSERT_EQ(hub::parseChildValue(answer, "HOSTADDR", "NM", &value), hub::kAnswerOk)
        << GetParam().what;
    if (GetParam().found) {
        ASSERT_NE(value, nullptr) << GetParam().what;
        EXPECT_STREQ(value, GetParam().value) << GetParam().what;
    } else {
        EXPECT_EQ(value, nullptr) << GetParam().what;
    }
    // The text belongs to the caller. Freeing null does nothing, so both outcomes can end here.
    std::free(value);
}

// Decoding has two steps: reading the cell gives back the stored text, and reading that as markup
// turns its &amp; into &. A value that is not well-formed markup is an ordinary value without a
// child, not an error. Only the first row is looked at, even when a later one has the child.
INSTANTIATE_TEST_SUITE_P(
    Hub, ChildValue,
    testing::Values(
        ChildCase{"host address", {"ip.pipe:#10.1.2.3[1918]<NM>hostA</NM>"}, true, "hostA"},
        ChildCase{"text around", {"x<NM>hostA</NM>y<Z>z</Z>"}, true, "hostA"},
        ChildCase{"empty child", {"#1<NM></NM>"}, true, ""},
        ChildCase{"self-closed child", {"#1<NM/>"}, true, ""},
        ChildCase{"first of two", {"<NM>a</NM><NM>b</NM>"}, true, "a"},
        ChildCase{"entity in the child", {"<NM>a&amp;b</NM>"}, true, "a&b"},
        ChildCase{"only the first row counts", {"plain", "<NM>b</NM>"}, false, nullptr},
        ChildCase{"no child", {"ip.pipe:#10.1.2.3[1918]"}, false, nullptr},
        ChildCase{"other child", {"<HOST>a</HOST>"}, false, nullptr},
        ChildCase{"not a direct child", {"<X><NM>a</NM></X>"}, false, nullptr},
        ChildCase{"case matters", {"<nm>a</nm>"}, false, nullptr},
        ChildCase{"not markup: bare &", {"a&b<NM>h</NM>"}, false, nullptr},
        ChildCase{"not markup: unclosed", {"<NM>h"}, false, nullptr},
        ChildCase{"not markup: end before start", {"</NM><NM>h</NM>"}, false, nullptr},
        ChildCase{"no rows", {}, false, nullptr}));

// The child does exist, but under NODE; it must not be taken from another column, and the missing
// column is no error.
TEST(ChildValue, NoSuchColumnIsNoValue)
{
    std::string answer = answerOf({"NODE"}, {{"<NM>a</NM>"}});
    char *value = nullptr;
    EXPECT_EQ(hub::parseChildValue(answer, "HOSTADDR", "NM", &value), hub::kAnswerOk);
    EXPECT_EQ(value, nullptr);
}

// The three texts are an answer cut in half, one with a DOCTYPE put before its root, and one whose
// row has two cells under a single column. They need not fail with the same status, only with one
// other than kAnswerOk.
TEST(ChildValue, AMalformedAnswerFailsWithNoValue)
{
    std::string answer = answerOf({"HOSTADDR"}, {{"<NM>a</NM>"}});
    for (const std::string &bad :
         {answer.substr(0, answer.size() / 2),
          "<!DOCTYPE answer>" + answer.substr(answer.find("<answer>")),
          std::string("<answer><columns><name>HOSTADDR</name></columns><row><c>a</c><c>b</c>"
                      "</row></answer>")}) {
        // Starts as a non-null pointer, so the check for null proves that the failing call cleared
        // it.
        char *value = reinterpret_cast<char *>(&answer);
        EXPECT_NE(hub::parseChildValue(bad, "HOSTADDR", "NM", &value), hub::kAnswerOk) << bad;
        EXPECT_EQ(value, nullptr);
    }
}

} // namespace
