/* The answer: written from rows, read back into value arrays and child values. */
#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/order/hubroworder.h"
#include "tests/hub/support/hubtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using Rows = std::vector<std::vector<std::string>>;

/* An answer with `rows` in the order given. */
std::string answerOf(const std::vector<const char *> &columns, const Rows &rows)
{
    hub::AnswerWriter writer(columns.data(), columns.size());
    hub::ByteBuffer answer;
    writer.writeHead(answer, rows.size());
    for (const auto &row : rows) {
        const std::vector<std::string_view> values(row.begin(), row.end());
        writer.writeRow(answer, values.data());
    }
    hub::AnswerWriter::writeEnd(answer);
    return std::string(answer.view());
}

/* The answer made from rows arriving in this order, put in the hub's order. */
std::string orderedAnswerOf(const Rows &rows)
{
    const char *const names[] = {"A", "B"};
    hub::KeyOrderedRows ordered(2);
    for (const auto &row : rows) {
        const std::string_view values[] = {row[0], row[1]};
        ordered.add(values);
    }
    hub::ByteBuffer answer;
    hub::AnswerSink sink(names, 2, answer);
    EXPECT_TRUE(hubtest::ok(ordered.deliver(sink)));
    sink.finish();
    return std::string(answer.view());
}

/* Parses into `columns` columns; the status, and the rows when it succeeded. */
int parse(const std::string &answer, int columns, Rows &rows)
{
    rows.clear();
    int rowCount = -1;
    char **values = reinterpret_cast<char **>(&rowCount); /* must be replaced */
    int status = hub::parseAnswerIntoArray(answer, columns, &rowCount, &values).code();
    if (status != hub::kAnswerOk || rowCount == 0) {
        EXPECT_EQ(rowCount, 0);
        EXPECT_EQ(values, nullptr);
        return status;
    }
    rows = hubtest::takeValues(values, rowCount, columns);
    return status;
}

TEST(AnswerValues, SurviveTheRoundTrip)
{
    const std::vector<std::string> values = {
        "",
        "plain",
        "<&>\"'",
        "]]>",
        "ip.pipe:#10.1.2.3[1918]<NM>hostA</NM>",
        "line\nfeed\ttab",
        "carriage\rreturn\r\n",
        "ctrl\x01"
        "char",
        std::string("nul\0byte", 8),
        "del\x7f",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "latin1 caf\xe9",
        "truncated \xe2\x82",
        "surrogate \xed\xa0\x80",
        "not a char \xef\xbf\xbe",
        "  spaces kept  ",
        "fifteen bytes, >",
        "eleven \x1b at",
        "\x7f plain up to 0x7f, ~}| ",
        "\t",
        std::string(100000, 'x'),
        /* Longer than one input chunk of the parser, and in many pieces around entities. */
        std::string(3 << 20, 'y'),
        [] {
            std::string pieces;
            for (int i = 0; i < 20000; ++i)
                pieces += "a&b<c>";
            return pieces;
        }(),
    };
    Rows rows;
    for (const std::string &value : values)
        rows.push_back({value, "second"});
    Rows back;
    ASSERT_EQ(parse(answerOf({"NODE", "HOSTADDR"}, rows), 2, back), hub::kAnswerOk);
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        /* A value is a C text: it ends at its first NUL. */
        std::string expected = rows[i][0].c_str();
        EXPECT_EQ(back[i][0], expected) << "value " << i;
        EXPECT_EQ(back[i][1], "second");
    }
}

TEST(AnswerValues, AreCellsOfTextOrOfAHexadecimalRow)
{
    std::string answer = answerOf({"NODE", "HOSTADDR"}, {{"n\"1'", "#1[1]<NM>hostA</NM>"}});
    EXPECT_NE(answer.find("\n<r>n\"1'\t#1[1]&lt;NM&gt;hostA&lt;/NM&gt;</r>\n"), std::string::npos)
        << answer;
    /* Only the row with a value that text cannot carry is in hexadecimal, all of it. */
    answer = answerOf({"V", "W"}, {{"a\x01", "b"}, {"c", ""}, {"", "\t"}});
    EXPECT_NE(answer.find("\n<h>6101\t62</h>\n<r>c\t</r>\n<h>\t09</h>\n"), std::string::npos)
        << answer;
}

TEST(AnswerRows, AreOrderedByTheFirstValueThenByArrival)
{
    const Rows arrival = {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"", "4"},        {"B", "5"},
                          {"a", "6"}, {"<", "7"}, {"&", "8"}, {"\xc3\xa9", "9"}};
    Rows back;
    ASSERT_EQ(parse(orderedAnswerOf(arrival), 2, back), hub::kAnswerOk);
    /* Bytewise, as the hub compares: escaping plays no part. */
    EXPECT_EQ(back, (Rows{{"", "4"},
                          {"&", "8"},
                          {"<", "7"},
                          {"B", "5"},
                          {"a", "2"},
                          {"a", "6"},
                          {"b", "1"},
                          {"b", "3"},
                          {"\xc3\xa9", "9"}}));
    const Rows inOrder = {{"a", "1"}, {"a", "2"}, {"b", "3"}};
    ASSERT_EQ(parse(orderedAnswerOf(inOrder), 2, back), hub::kAnswerOk);
    EXPECT_EQ(back, inOrder);
    EXPECT_EQ(orderedAnswerOf({}), answerOf({"A", "B"}, {}));
}

TEST(AnswerRows, KeepTheirTextAcrossManyAndLargeRows)
{
    /* Rows that fill several blocks of the builder, one larger than a block, arriving out of
     * order. */
    Rows arrival;
    for (int i = 0; i < 3000; ++i)
        arrival.push_back({std::to_string((i * 7919) % 3000), std::string(200, 'a' + i % 26)});
    arrival.insert(arrival.begin() + 1500, {"1500", std::string(100000, '<')});
    Rows expected = arrival;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto &a, const auto &b) { return a[0] < b[0]; });
    Rows back;
    ASSERT_EQ(parse(orderedAnswerOf(arrival), 2, back), hub::kAnswerOk);
    EXPECT_EQ(back, expected);
}

TEST(AnswerRows, TheirCountIsOnlyAHint)
{
    const std::string rows = "<r>1\t2</r><r>3\t4</r><r>5\t6</r>";
    const Rows three = {{"1", "2"}, {"3", "4"}, {"5", "6"}};
    for (const char *hint :
         {"", " rows=\"3\"", " rows=\"1\"", " rows=\"0\"", " rows=\"999999999999999999\""}) {
        Rows back;
        EXPECT_EQ(parse(std::string("<answer") + hint +
                            "><columns><name>A</name><name>B</name></columns>" + rows + "</answer>",
                        2, back),
                  hub::kAnswerOk)
            << hint;
        EXPECT_EQ(back, three) << hint;
    }
}

TEST(AnswerRows, NoRowsGiveNoArray)
{
    Rows back;
    EXPECT_EQ(parse(answerOf({"NODE"}, {}), 1, back), hub::kAnswerOk);
    EXPECT_TRUE(back.empty());
}

TEST(AnswerRows, ManyRowsKeepTheirOrder)
{
    Rows rows;
    for (int i = 0; i < 5000; ++i)
        rows.push_back({std::to_string(i), "p" + std::to_string(i), ""});
    Rows back;
    ASSERT_EQ(parse(answerOf({"A", "B", "C"}, rows), 3, back), hub::kAnswerOk);
    EXPECT_EQ(back, rows);
}

struct BadAnswer {
    const char *what;
    std::string answer;
    int columns;
    int status;
};

class AnswerRefused : public testing::TestWithParam<BadAnswer>
{
};

TEST_P(AnswerRefused, WithThisStatus)
{
    Rows back;
    EXPECT_EQ(parse(GetParam().answer, GetParam().columns, back), GetParam().status)
        << GetParam().what;
}

const char kHead[] = "<answer><columns><name>A</name><name>B</name></columns>";
std::string answerWithRows(const char *rows)
{
    return kHead + std::string(rows) + "</answer>";
}

INSTANTIATE_TEST_SUITE_P(
    Hub, AnswerRefused,
    testing::Values(
        BadAnswer{"fewer columns asked", answerOf({"A", "B"}, {{"1", "2"}}), 1,
                  hub::kAnswerMismatch},
        BadAnswer{"more columns asked", answerOf({"A", "B"}, {{"1", "2"}}), 3,
                  hub::kAnswerMismatch},
        BadAnswer{"more columns asked, no rows", answerOf({"A", "B"}, {}), 3, hub::kAnswerMismatch},
        BadAnswer{"a short row", answerWithRows("<r>1</r>"), 2, hub::kAnswerMismatch},
        BadAnswer{"an empty row", answerWithRows("<r/>"), 2, hub::kAnswerMismatch},
        BadAnswer{"a long row", answerWithRows("<r>1\t2\t3</r>"), 2, hub::kAnswerMismatch},
        BadAnswer{"a long row of empty cells", answerWithRows("<r>\t\t</r>"), 2,
                  hub::kAnswerMismatch},
        BadAnswer{"a short hexadecimal row", answerWithRows("<h>61</h>"), 2, hub::kAnswerMismatch},
        BadAnswer{"a good row, then a short one", answerWithRows("<r>1\t2</r><r></r>"), 2,
                  hub::kAnswerMismatch},
        BadAnswer{"no columns element", "<answer><r>1</r></answer>", 1, hub::kAnswerMalformed},
        BadAnswer{"empty text", "", 1, hub::kAnswerMalformed},
        BadAnswer{"not XML", "SELECT", 1, hub::kAnswerMalformed},
        BadAnswer{"another root", "<rows/>", 1, hub::kAnswerMalformed},
        BadAnswer{"a row count that is not a number",
                  "<answer rows=\"2x\"><columns><name>A</name></columns></answer>", 1,
                  hub::kAnswerMalformed},
        BadAnswer{"an empty row count",
                  "<answer rows=\"\"><columns><name>A</name></columns></answer>", 1,
                  hub::kAnswerMalformed},
        BadAnswer{"another attribute of the answer",
                  "<answer count=\"1\"><columns><name>A</name></columns></answer>", 1,
                  hub::kAnswerMalformed},
        BadAnswer{"a row of another name", answerWithRows("<row>1\t2</row>"), 2,
                  hub::kAnswerMalformed},
        BadAnswer{"a row with attributes", answerWithRows("<r c1=\"1\">1\t2</r>"), 2,
                  hub::kAnswerMalformed},
        BadAnswer{"markup in a row", answerWithRows("<r>1\t<b/>2</r>"), 2, hub::kAnswerMalformed},
        BadAnswer{"a CDATA section in a row", answerWithRows("<r><![CDATA[1]]>\t2</r>"), 2,
                  hub::kAnswerMalformed},
        BadAnswer{"text between rows", answerWithRows("x<r>\t</r>"), 2, hub::kAnswerMalformed},
        BadAnswer{"odd hexadecimal", answerWithRows("<h>616\t</h>"), 2, hub::kAnswerMalformed},
        BadAnswer{"not hexadecimal", answerWithRows("<h>\t6g</h>"), 2, hub::kAnswerMalformed},
        BadAnswer{"a bare &", answerWithRows("<r>a&b\t</r>"), 2, hub::kAnswerMalformed},
        BadAnswer{"a raw <", answerWithRows("<r>a<b\t</r>"), 2, hub::kAnswerMalformed},
        BadAnswer{"an unknown entity", answerWithRows("<r>&nbsp;\t</r>"), 2, hub::kAnswerMalformed},
        BadAnswer{"a comment", answerWithRows("<!-- x --><r>\t</r>"), 2, hub::kAnswerMalformed},
        BadAnswer{"a namespace", answerWithRows("<r xmlns:p=\"u\">\t</r>"), 2,
                  hub::kAnswerMalformed},
        BadAnswer{
            "DOCTYPE with expanding entities",
            "<!DOCTYPE answer [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>" +
                answerWithRows("<r>&b;\t</r>"),
            2, hub::kAnswerMalformed},
        BadAnswer{"DOCTYPE with an external entity",
                  "<!DOCTYPE answer [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                      answerWithRows("<r>&e;\t</r>"),
                  2, hub::kAnswerMalformed},
        BadAnswer{"zero columns asked", answerOf({"A"}, {}), 0, hub::kAnswerBadArgument}));

TEST(AnswerRefused, EveryTruncationFailsAndLeaksNothing)
{
    const std::string answer = answerOf({"A", "B"}, {{"one", "t&o"}, {"", "x\x01"}, {"", ""}});
    for (std::size_t length = 0; length < answer.size(); ++length) {
        Rows back;
        int status = parse(answer.substr(0, length), 2, back);
        /* Only the final line end may go. */
        if (answer.compare(length, std::string::npos, "\n") == 0)
            EXPECT_EQ(status, hub::kAnswerOk);
        else
            EXPECT_EQ(status, hub::kAnswerMalformed) << "cut at " << length;
    }
}

TEST(AnswerRefused, NullOutputsAreRefused)
{
    int rows = 0;
    char **values = nullptr;
    const std::string answer = answerOf({"A"}, {});
    EXPECT_EQ(hub::parseAnswerIntoArray(answer, 1, nullptr, &values).code(),
              hub::kAnswerBadArgument);
    EXPECT_EQ(hub::parseAnswerIntoArray(answer, 1, &rows, nullptr).code(), hub::kAnswerBadArgument);
}

struct ChildCase {
    const char *what;
    std::vector<std::string> hostaddrs; /* one row each */
    bool found;
    const char *value;
};

class ChildValue : public testing::TestWithParam<ChildCase>
{
};

TEST_P(ChildValue, OfTheFirstValue)
{
    Rows rows;
    for (const std::string &value : GetParam().hostaddrs)
        rows.push_back({"node", value});
    std::string answer = answerOf({"NODE", "HOSTADDR"}, rows);
    char *value = reinterpret_cast<char *>(&rows); /* must be replaced */
    ASSERT_EQ(hub::parseChildValue(answer, "HOSTADDR", "NM", &value).code(), hub::kAnswerOk)
        << GetParam().what;
    if (GetParam().found) {
        ASSERT_NE(value, nullptr) << GetParam().what;
        EXPECT_STREQ(value, GetParam().value) << GetParam().what;
    } else {
        EXPECT_EQ(value, nullptr) << GetParam().what;
    }
    std::free(value);
}

INSTANTIATE_TEST_SUITE_P(
    Hub, ChildValue,
    testing::Values(
        ChildCase{"host address", {"ip.pipe:#10.1.2.3[1918]<NM>hostA</NM>"}, true, "hostA"},
        ChildCase{"text around", {"x<NM>hostA</NM>y<Z>z</Z>"}, true, "hostA"},
        ChildCase{"empty child", {"#1<NM></NM>"}, true, ""},
        ChildCase{"self-closed child", {"#1<NM/>"}, true, ""},
        ChildCase{"first of two", {"<NM>a</NM><NM>b</NM>"}, true, "a"},
        ChildCase{"entity in the child", {"<NM>a&amp;b</NM>"}, true, "a&b"},
        ChildCase{"in a hexadecimal row", {"<NM>a\tb</NM>\n"}, true, "a\tb"},
        ChildCase{"only the first row counts", {"plain", "<NM>b</NM>"}, false, nullptr},
        ChildCase{"no child", {"ip.pipe:#10.1.2.3[1918]"}, false, nullptr},
        ChildCase{"other child", {"<HOST>a</HOST>"}, false, nullptr},
        ChildCase{"not a direct child", {"<X><NM>a</NM></X>"}, false, nullptr},
        ChildCase{"case matters", {"<nm>a</nm>"}, false, nullptr},
        ChildCase{"not markup: bare &", {"a&b<NM>h</NM>"}, false, nullptr},
        ChildCase{"not markup: unclosed", {"<NM>h"}, false, nullptr},
        ChildCase{"not markup: end before start", {"</NM><NM>h</NM>"}, false, nullptr},
        ChildCase{"no rows", {}, false, nullptr}));

TEST(ChildValue, NoSuchColumnIsNoValue)
{
    std::string answer = answerOf({"NODE"}, {{"<NM>a</NM>"}});
    char *value = nullptr;
    EXPECT_EQ(hub::parseChildValue(answer, "HOSTADDR", "NM", &value).code(), hub::kAnswerOk);
    EXPECT_EQ(value, nullptr);
}

TEST(ChildValue, AMalformedAnswerFailsWithNoValue)
{
    std::string answer = answerOf({"HOSTADDR"}, {{"<NM>a</NM>"}});
    for (const std::string &bad :
         {answer.substr(0, answer.size() / 2),
          "<!DOCTYPE answer>" + answer.substr(answer.find("<answer")),
          std::string("<answer><columns><name>HOSTADDR</name></columns><r>a\tb</r></answer>"),
          std::string("<answer><columns><name>HOSTADDR</name></columns><h>6</h></answer>")}) {
        char *value = reinterpret_cast<char *>(&answer);
        EXPECT_NE(hub::parseChildValue(bad, "HOSTADDR", "NM", &value).code(), hub::kAnswerOk)
            << bad;
        EXPECT_EQ(value, nullptr);
    }
}

} // namespace
