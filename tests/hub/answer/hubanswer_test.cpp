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
using hubtest::answerOf;

/* The answer made from rows arriving in this order, put in the hub's order. */
std::string orderedAnswerOf(const Rows &rows)
{
    // Two fixed columns, so a row must bring at least two cells, and any further cell is ignored.
    // The views point into the caller's rows, which outlive the delivery below.
    const char *const names[] = {"A", "B"};
    hub::KeyOrderedRows ordered(2);
    for (const auto &row : rows) {
        const std::string_view values[] = {row[0], row[1]};
        ordered.add(values);
    }
    hub::ByteBuffer answer;
    hub::AnswerWriter writer(names, 2, answer);
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which does not compile
    // in a function that returns a string.
    EXPECT_TRUE(hubtest::ok(ordered.deliver(writer)));
    EXPECT_TRUE(hubtest::ok(writer.end(hx::Status())));
    return std::string(answer.view());
}

/* Parses into `columns` columns; the status, and the rows when it succeeded. */
int parse(const std::string &answer, int columns, Rows &rows)
{
    // Cleared first, so that a Rows used for a second parse, or one whose parse fails, does not
    // show the rows of the parse before.
    rows.clear();
    // The count and the pointer start with values that no parse should give back. A parser that
    // returns early without setting its outputs is then caught by the checks below.
    int rowCount = -1;
    char **values = reinterpret_cast<char **>(&rowCount); /* must be replaced */
    int status = hub::parseAnswerIntoArray(answer, columns, &rowCount, &values).code();
    // An answer without rows is a success that shares the failure's outputs: count 0 and a null
    // array. Both leave here, as there is no array to take.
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
    // Each value is there for one way to break a cell: separators, line ends, control bytes,
    // broken UTF-8, great length. "ctrl\x01" and "char" are two literals because the c would
    // otherwise be read as a third hex digit. The text with a NUL gives its length, 8, since a
    // plain literal would end at the NUL.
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
            // 20000 times 6 bytes make a value of 120000 bytes in which half of the bytes are
            // markup characters.
            std::string pieces;
            for (int i = 0; i < 20000; ++i)
                pieces += "a&b<c>";
            return pieces;
        }(),
    };
    // The constant second cell shows whether a value stays within its own cell: a tab or line feed
    // that got out unescaped would shift or split the row.
    Rows rows;
    for (const std::string &value : values)
        rows.push_back({value, "second"});
    Rows back;
    ASSERT_EQ(parse(answerOf({"NODE", "HOSTADDR"}, rows), 2, back), hub::kAnswerOk);
    // An assertion, because the loop below indexes back by the size of rows.
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        /* A value is a C text: it ends at its first NUL. */
        std::string expected = rows[i][0].c_str();
        // "nul\0byte" is thus expected back as "nul". The other values hold no NUL and are
        // compared in full.
        EXPECT_EQ(back[i][0], expected) << "value " << i;
        EXPECT_EQ(back[i][1], "second");
    }
}

// Compares exact bytes, where a round trip would miss a change made alike in writer and parser. An
// answer without columns has no line of names: its head is followed at once by the trailer, whose
// first field, 3, is kBadQuery here. The message is escaped because a raw tab in it would read as
// one more field and a raw line feed as the end of the trailer.
TEST(AnswerValues, AreWrittenAsALegibleText)
{
    using namespace std::string_literals;
    /* The head (magic, two columns, the rows hint 2 + 1), the names, a line for each row, the
     * trailer (ok, two rows, no message): docs/wire-format.md shows this answer. */
    EXPECT_EQ(answerOf({"NODE", "V"}, {{"<NM>a</NM>", "\x01\r"}, {"", std::string(130, 'x')}}),
              "HXA2\t2\t3\nNODE\tV\n"
              "<NM>a</NM>\t\\x01\\r\n"
              "\t"s +
                  std::string(130, 'x') + "\n\\.\t0\t2\t\n"s);
    /* Escaped: the backslash, the control bytes and DEL; cut: at the first NUL; every other
     * byte as it is. */
    EXPECT_EQ(answerOf({"V"}, {{"a\\b\nc\td\re\x1f\x7f\x80\xff\xc3\xa9"}, {"x\0y"s}}),
              "HXA2\t1\t3\nV\n"
              "a\\\\b\\nc\\td\\re\\x1f\\x7f\x80\xff\xc3\xa9\n"
              "x\n\\.\t0\t2\t\n");
    /* A failed query's message is escaped too. */
    EXPECT_EQ(answerOf({}, {}, hx::Status(hub::kBadQuery, "bad\tquery\n")),
              "HXA2\t0\t1\n\\.\t3\t0\tbad\\tquery\\n\n");
}

TEST(AnswerRows, AreOrderedByTheFirstValueThenByArrival)
{
    // The second value numbers the arrival, so that ties can be told apart: "b" comes as 1 and 3,
    // "a" as 2 and 6, and both pairs must keep that order. "\xc3\xa9" has to come last, which
    // holds only if bytes compare as unsigned: as a signed char, 0xc3 would be negative and sort
    // before "&".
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
    // Rows that arrive in order already, a tie among them, must come out unchanged. The same back
    // is used again, since parse clears it.
    const Rows inOrder = {{"a", "1"}, {"a", "2"}, {"b", "3"}};
    ASSERT_EQ(parse(orderedAnswerOf(inOrder), 2, back), hub::kAnswerOk);
    EXPECT_EQ(back, inOrder);
    // Without rows the two ways of writing must still agree byte for byte, so the head and the
    // names have to be written although no row ever asked for them.
    EXPECT_EQ(orderedAnswerOf({}), answerOf({"A", "B"}, {}));
}

TEST(AnswerRows, KeepTheirTextAcrossManyAndLargeRows)
{
    /* Rows that fill several blocks of the builder, one larger than a block, arriving out of
     * order. */
    Rows arrival;
    // 7919 and 3000 have no common factor, so the keys are the numbers 0 to 2999, each once, in a
    // scattered order: i = 1 gives 1919, i = 2 gives 838. The letter follows the arrival, which
    // ties a text to its key.
    for (int i = 0; i < 3000; ++i)
        arrival.push_back(
            {std::to_string((i * 7919) % 3000), std::string(200, static_cast<char>('a' + i % 26))});
    // i = 1500 also gives the key 1500, so the large row is put right before a row of the same key
    // and must stay ahead of it after ordering.
    arrival.insert(arrival.begin() + 1500, {"1500", std::string(100000, '<')});
    Rows expected = arrival;
    // A stable sort on the first value alone is the rule expected of the hub. Keys compare as
    // text, so "10" comes before "9".
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto &a, const auto &b) { return a[0] < b[0]; });
    Rows back;
    ASSERT_EQ(parse(orderedAnswerOf(arrival), 2, back), hub::kAnswerOk);
    EXPECT_EQ(back, expected);
}

TEST(AnswerRows, TheirCountIsOnlyAHint)
{
    const Rows three = {{"1", "2"}, {"3", "4"}, {"5", "6"}};
    // The trailer counts three rows, and no hint here says 3: some are too low, 4 is one too high,
    // and the last is the largest 64-bit number, which a parser cannot take at its word when it
    // reserves memory. One more than that no longer fits and is refused as malformed further down.
    for (const std::string hint : {"0", "4", "2", "1", "18446744073709551615"}) {
        Rows back;
        EXPECT_EQ(parse("HXA2\t2\t" + hint + "\nA\tB\n1\t2\n3\t4\n5\t6\n\\.\t0\t3\t\n", 2, back),
                  hub::kAnswerOk)
            << hint;
        EXPECT_EQ(back, three) << hint;
    }
}

TEST(AnswerRows, NoRowsGiveNoArray)
{
    Rows back;
    // The null array and the count of 0 are checked within parse, which leaves the rows empty.
    EXPECT_EQ(parse(answerOf({"NODE"}, {}), 1, back), hub::kAnswerOk);
    EXPECT_TRUE(back.empty());
}

TEST(AnswerRows, ManyRowsKeepTheirOrder)
{
    Rows rows;
    // Numbers in counting order are not in text order ("2" comes before "10" here), so rows sorted
    // on the way would show. The empty third cell makes a row end in a tab that must still count
    // as a cell.
    for (int i = 0; i < 5000; ++i)
        rows.push_back({std::to_string(i), "p" + std::to_string(i), ""});
    Rows back;
    ASSERT_EQ(parse(answerOf({"A", "B", "C"}, rows), 3, back), hub::kAnswerOk);
    EXPECT_EQ(back, rows);
}

// One answer and what parsing it must return. The status may be kAnswerOk too: a few good answers
// stand among the bad ones to show that the parts these are built from are sound.
struct BadAnswer {
    const char *what;
    // A std::string and not a C text, because some of the answers hold NUL bytes.
    std::string answer;
    // The columns asked of the parser, which may differ from the number in the answer's head.
    int columns;
    int status;
};

class AnswerRefused : public testing::TestWithParam<BadAnswer>
{
};

TEST_P(AnswerRefused, WithThisStatus)
{
    // For the good answers too just the status is compared; parse itself checks that a failure
    // leaves count 0 and a null array.
    Rows back;
    EXPECT_EQ(parse(GetParam().answer, GetParam().columns, back), GetParam().status)
        << GetParam().what;
}

using namespace std::string_literals;
/* An answer of the columns A and B: its head, then `rest`. */
std::string answerWith(const std::string &rest)
{
    // The 0 in the head is the hint of rows, so rows may follow it without making the answer
    // wrong.
    return "HXA2\t2\t0\nA\tB\n" + rest;
}
// A good row and its matching trailer: status 0, one row, empty message. Most cases below spoil
// one part and keep the rest, so the refusal has one cause.
const std::string kOneRow = "1\t2\n";
const std::string kEndOfOne = "\\.\t0\t1\t\n";

// A malformed answer is reported as such even if its columns differ too, as "another shape, and
// cut short" shows, so a mismatch tells that the answer itself was whole. Limits are tried one
// past the end: 18446744073709551616 is 2 to the 64th, 4294967296 is 2 to the 32nd. Hex digits are
// read in upper case too, though the writer uses lower case. NUL is refused raw and escaped, as it
// would cut the C text short. The prefix names this suite Hub/AnswerRefused, apart from the plain
// tests called AnswerRefused.
INSTANTIATE_TEST_SUITE_P(
    Hub, AnswerRefused,
    testing::Values(
        BadAnswer{"fewer columns asked", answerOf({"A", "B"}, {{"1", "2"}}), 1,
                  hub::kAnswerMismatch},
        BadAnswer{"more columns asked", answerOf({"A", "B"}, {{"1", "2"}}), 3,
                  hub::kAnswerMismatch},
        BadAnswer{"more columns asked, no rows", answerOf({"A", "B"}, {}), 3, hub::kAnswerMismatch},
        BadAnswer{"another shape, and cut short", answerWith(kOneRow), 1, hub::kAnswerMalformed},
        BadAnswer{"the good answer", answerWith(kOneRow + kEndOfOne), 2, hub::kAnswerOk},
        BadAnswer{"escapes decoded", answerWith("\\\\\\n\\t\\r\\x01\\xFF\t\n" + kEndOfOne), 2,
                  hub::kAnswerOk},
        BadAnswer{"empty text", "", 1, hub::kAnswerMalformed},
        BadAnswer{"not an answer", "SELECT", 1, hub::kAnswerMalformed},
        BadAnswer{"the old XML answer", "<answer><columns><name>A</name></columns></answer>", 1,
                  hub::kAnswerMalformed},
        BadAnswer{"the binary answer of before",
                  "HXA1\x01\x01"
                  "A\x00\x01\x01x\x00\x00\x01\x00"s,
                  1, hub::kAnswerMalformed},
        BadAnswer{"another magic", "HXA3\t1\t0\nA\n\\.\t0\t0\t\n", 1, hub::kAnswerMalformed},
        BadAnswer{"a head of three fields", "HXA2\t1\t0\t9\nA\n\\.\t0\t0\t\n", 1,
                  hub::kAnswerMalformed},
        BadAnswer{"a head of one field", "HXA2\t1\nA\n\\.\t0\t0\t\n", 1, hub::kAnswerMalformed},
        BadAnswer{"a trailer of one field", answerWith(kOneRow + "\\.\t0\n"), 2,
                  hub::kAnswerMalformed},
        BadAnswer{"a head with a sign", "HXA2\t+1\t0\nA\n\\.\t0\t0\t\n", 1, hub::kAnswerMalformed},
        BadAnswer{"a count past 64 bits", "HXA2\t1\t18446744073709551616\nA\n\\.\t0\t0\t\n", 1,
                  hub::kAnswerMalformed},
        BadAnswer{"more column names than counted", "HXA2\t1\t0\nA\tB\n\\.\t0\t0\t\n", 1,
                  hub::kAnswerMalformed},
        BadAnswer{"fewer column names than counted", "HXA2\t127\t0\nA\n\\.\t0\t0\t\n", 1,
                  hub::kAnswerMalformed},
        BadAnswer{"no trailer", answerWith(kOneRow), 2, hub::kAnswerMalformed},
        BadAnswer{"cut in a cell", answerWith("1\tab"), 2, hub::kAnswerMalformed},
        BadAnswer{"a row of fewer cells", answerWith("1\n" + kEndOfOne), 2, hub::kAnswerMalformed},
        BadAnswer{"a row of more cells", answerWith("1\t2\t3\n" + kEndOfOne), 2,
                  hub::kAnswerMalformed},
        BadAnswer{"an escape that is none", answerWith("1\\q\t2\n" + kEndOfOne), 2,
                  hub::kAnswerMalformed},
        BadAnswer{"an escape at the end of a cell", answerWith("1\\\t2\n" + kEndOfOne), 2,
                  hub::kAnswerMalformed},
        BadAnswer{"a hex escape of one digit", answerWith("1\\x4\t2\n" + kEndOfOne), 2,
                  hub::kAnswerMalformed},
        BadAnswer{"an escaped NUL", answerWith("1\\x00\t2\n" + kEndOfOne), 2,
                  hub::kAnswerMalformed},
        BadAnswer{"a NUL byte", answerWith("1\0\t2\n"s + kEndOfOne), 2, hub::kAnswerMalformed},
        BadAnswer{"a row in an answer without columns", "HXA2\t0\t0\nx\n\\.\t0\t1\t\n", 1,
                  hub::kAnswerMalformed},
        BadAnswer{"a trailer that counts another number of rows",
                  answerWith(kOneRow + "\\.\t0\t2\t\n"), 2, hub::kAnswerMalformed},
        BadAnswer{"a trailer of a status past 32 bits",
                  answerWith(kOneRow + "\\.\t4294967296\t1\t\n"), 2, hub::kAnswerMalformed},
        BadAnswer{"a trailer without its message field", answerWith(kOneRow + "\\.\t0\t1\n"), 2,
                  hub::kAnswerMalformed},
        BadAnswer{"bytes after the trailer", answerWith(kOneRow + kEndOfOne + "x"), 2,
                  hub::kAnswerMalformed},
        BadAnswer{"a trailer cut short", answerWith(kOneRow + "\\.\t0\t1"), 2,
                  hub::kAnswerMalformed},
        BadAnswer{"a trailer that says the query failed",
                  answerWith(kOneRow + "\\.\t9\t1\ttimeout\n"), 2, hub::kAnswerMalformed},
        BadAnswer{"zero columns asked", answerOf({"A"}, {}), 0, hub::kAnswerBadArgument}));

TEST(AnswerRefused, EveryTruncationFailsAndLeaksNothing)
{
    // Escapes, empty cells, a row that is nothing but a tab and a long cell, so that the cuts fall
    // within each kind of part.
    const std::string answer = answerOf(
        {"A", "B"}, {{"one", "t&o"}, {"", "x\x01"}, {"", ""}, {std::string(200, 'l'), ""}});
    // Stops one short of the full size: even an answer that lacks just its last line feed must
    // fail.
    for (std::size_t length = 0; length < answer.size(); ++length) {
        Rows back;
        EXPECT_EQ(parse(answer.substr(0, length), 2, back), hub::kAnswerMalformed)
            << "cut at " << length;
        char *value = nullptr;
        // The first row may be complete long before the cut, yet its value must not be given out:
        // without the trailer nobody knows whether the query succeeded.
        EXPECT_NE(hub::parseChildValue(answer.substr(0, length), "A", "NM", &value).code(),
                  hub::kAnswerOk);
        EXPECT_EQ(value, nullptr);
        EXPECT_FALSE(hub::answerOutcome(answer.substr(0, length)).ok());
    }
    // The uncut answer passes, so the failures above come from the cuts.
    EXPECT_TRUE(hubtest::ok(hub::answerOutcome(answer)));
}

TEST(AnswerRefused, OfTheBinaryFormatNamesBothVersions)
{
    int rows = 0;
    char **values = nullptr;
    // The s suffix keeps the NUL bytes; without it the text would end right after the A. The
    // message has to name the version found and the version expected, so that whoever reads it
    // sees two formats meeting and not a damaged answer.
    const hx::Status status = hub::parseAnswerIntoArray("HXA1\x01\x01"
                                                        "A\x00\x01\x01x\x00\x00\x01\x00"s,
                                                        1, &rows, &values);
    EXPECT_EQ(status.code(), hub::kAnswerMalformed);
    EXPECT_NE(status.message().find("HXA1"), std::string::npos) << status.message();
    EXPECT_NE(status.message().find("HXA2"), std::string::npos) << status.message();
}

TEST(AnswerRefused, NullOutputsAreRefused)
{
    int rows = 0;
    char **values = nullptr;
    // A good answer, so that the null output is the one reason left for the refusal.
    const std::string answer = answerOf({"A"}, {});
    EXPECT_EQ(hub::parseAnswerIntoArray(answer, 1, nullptr, &values).code(),
              hub::kAnswerBadArgument);
    EXPECT_EQ(hub::parseAnswerIntoArray(answer, 1, &rows, nullptr).code(), hub::kAnswerBadArgument);
}

struct ChildCase {
    const char *what;
    std::vector<std::string> hostaddrs; /* one row each */
    // Tells a missing child, which gives a null pointer, from an empty one, which gives "".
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
    // Any address but null will do: the cases without a child pass only if the call itself sets
    // the pointer to null.
    char *value = reinterpret_cast<char *>(&rows); /* must be replaced */
    // kAnswerOk is required of the cases without a child as well: a first value that is not markup
    // is ordinary data and no error.
    ASSERT_EQ(hub::parseChildValue(answer, "HOSTADDR", "NM", &value).code(), hub::kAnswerOk)
        << GetParam().what;
    if (GetParam().found) {
        ASSERT_NE(value, nullptr) << GetParam().what;
        EXPECT_STREQ(value, GetParam().value) << GetParam().what;
    } else {
        EXPECT_EQ(value, nullptr) << GetParam().what;
    }
    // The text belongs to the caller and is released with free, which does nothing for a null
    // pointer, so both branches can end here.
    std::free(value);
}

// The value must be well-formed markup from end to end, or it has no child: a bare & before a good
// <NM>h</NM> is enough to lose it. Entities are decoded here and not when the cell is read, so
// "a&amp;b" gives "a&b". The child must stand at the top level, and its name is matched by case.
INSTANTIATE_TEST_SUITE_P(
    Hub, ChildValue,
    testing::Values(
        ChildCase{"host address", {"ip.pipe:#10.1.2.3[1918]<NM>hostA</NM>"}, true, "hostA"},
        ChildCase{"text around", {"x<NM>hostA</NM>y<Z>z</Z>"}, true, "hostA"},
        ChildCase{"empty child", {"#1<NM></NM>"}, true, ""},
        ChildCase{"self-closed child", {"#1<NM/>"}, true, ""},
        ChildCase{"first of two", {"<NM>a</NM><NM>b</NM>"}, true, "a"},
        ChildCase{"entity in the child", {"<NM>a&amp;b</NM>"}, true, "a&b"},
        ChildCase{"a tab in the child, a line feed after", {"<NM>a\tb</NM>\n"}, true, "a\tb"},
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
    // The child does exist, but under NODE: a search that ignored the column's name would find "a"
    // and fail the test.
    std::string answer = answerOf({"NODE"}, {{"<NM>a</NM>"}});
    char *value = nullptr;
    EXPECT_EQ(hub::parseChildValue(answer, "HOSTADDR", "NM", &value).code(), hub::kAnswerOk);
    EXPECT_EQ(value, nullptr);
}

TEST(ChildValue, AMalformedAnswerFailsWithNoValue)
{
    std::string answer = answerOf({"HOSTADDR"}, {{"<NM>a</NM>"}});
    // The trailer of this one-row answer is 8 bytes: backslash, dot, tab, 0, tab, 1, tab, line
    // feed. Cutting 8 bytes therefore removes just the trailer, and the one put in its place is
    // well formed but reports status 9.
    for (const std::string &bad :
         {answer.substr(0, answer.size() / 2), answer + "x", "x" + answer,
          answer.substr(0, answer.size() - 8) + "\\.\t9\t1\tx\n"s,
          std::string("<answer><columns><name>HOSTADDR</name></columns><r>a</r></answer>")}) {
        char *value = reinterpret_cast<char *>(&answer);
        EXPECT_NE(hub::parseChildValue(bad, "HOSTADDR", "NM", &value).code(), hub::kAnswerOk)
            << bad;
        EXPECT_EQ(value, nullptr);
    }
}

/* Collects the pieces a streaming writer hands on; fails from the `failAt`th on. */
struct Pieces : hub::AnswerChunks {
    std::vector<std::string> pieces;
    // The largest size, which the number of pieces does not reach, so that writes succeed unless a
    // test sets a limit.
    std::size_t failAt = static_cast<std::size_t>(-1);
    hx::Status write(std::string_view bytes) override
    {
        // A refused piece is not stored, so the size stays at failAt and later writes fail too.
        // With failAt = 1 the first write passes and the second does not.
        if (pieces.size() >= failAt)
            return hx::Status(hub::kHubFailure, "the client went away");
        pieces.emplace_back(bytes);
        return hx::Status();
    }
    std::string joined() const
    {
        std::string all;
        for (const std::string &piece : pieces)
            all += piece;
        return all;
    }
};

TEST(AnswerStream, HandsOnPiecesThatMakeTheSameAnswer)
{
    const char *const names[] = {"A", "B"};
    Rows rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back({std::to_string(i), std::string(100, 'v')});
    Pieces chunks;
    hub::ByteBuffer buffer;
    // Given a receiver and a size of 4096, the writer hands its buffer on as it fills and does not
    // keep the whole answer.
    hub::AnswerWriter writer(names, 2, buffer, &chunks, 4096);
    // The hint is written into the head, so it has to agree with the one answerOf gives, or the
    // byte comparison at the end fails.
    ASSERT_TRUE(hubtest::ok(writer.begin(hub::RowsHint{rows.size(), 0})));
    for (const auto &row : rows) {
        const std::string_view values[] = {row[0], row[1]};
        ASSERT_TRUE(hubtest::ok(writer.row(values)));
    }
    ASSERT_TRUE(hubtest::ok(writer.end(hx::Status())));
    // The rows come to about 317000 bytes, some 77 pieces of 4096. A row takes at most 106 bytes,
    // so a piece that is handed on once it is full stays well below 4096 + 200.
    EXPECT_GT(chunks.pieces.size(), 50u);
    for (const std::string &piece : chunks.pieces)
        EXPECT_LT(piece.size(), 4096u + 200u);
    // Nothing may be left behind: end has to hand on the trailer with whatever was still waiting.
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(chunks.joined(), answerOf({"A", "B"}, rows));
}

TEST(AnswerStream, AFailureAfterTheFirstRowsEndsIt)
{
    const char *const names[] = {"NODE"};
    Pieces chunks;
    hub::ByteBuffer buffer;
    // With a size of 1 there is always enough to hand on, so rows are already with the client when
    // the failure comes.
    hub::AnswerWriter writer(names, 1, buffer, &chunks, 1);
    ASSERT_TRUE(hubtest::ok(writer.begin(hub::RowsHint{})));
    const std::string_view value = "srvA";
    ASSERT_TRUE(hubtest::ok(writer.row(&value)));
    // Rows that have gone out cannot be called back, so the failure travels in the trailer. end
    // itself returns success, because it reports on the writing and not on the query.
    ASSERT_TRUE(hubtest::ok(writer.end(hx::Status(hub::kQueryTimeout, "ran past 2 s"))));
    const std::string answer = chunks.joined();
    const hx::Status outcome = hub::answerOutcome(answer);
    EXPECT_EQ(outcome.code(), hub::kQueryTimeout);
    EXPECT_EQ(outcome.message(), "ran past 2 s");
    Rows back;
    // The array parser gives no partial rows and does not pass on the query's code; the reason has
    // to be asked of answerOutcome.
    EXPECT_EQ(parse(answer, 1, back), hub::kAnswerMalformed);

    /* A failure before the columns are known: an answer without columns. */
    Pieces early;
    ASSERT_TRUE(hubtest::ok(
        hub::AnswerWriter(nullptr, 0, buffer, &early).end(hx::Status(hub::kBadQuery, "syntax"))));
    EXPECT_EQ(hub::answerOutcome(early.joined()).code(), hub::kBadQuery);
}

TEST(AnswerStream, AFailingClientStopsTheRows)
{
    const char *const names[] = {"NODE"};
    Pieces chunks;
    chunks.failAt = 1;
    hub::ByteBuffer buffer;
    hub::AnswerWriter writer(names, 1, buffer, &chunks, 1);
    ASSERT_TRUE(hubtest::ok(writer.begin(hub::RowsHint{})));
    const std::string_view value = "srvA";
    // The one piece that the client accepts must be enough for the head and this row together; the
    // next row meets the refusal and returns the client's own code.
    EXPECT_TRUE(hubtest::ok(writer.row(&value)));
    EXPECT_EQ(writer.row(&value).code(), hub::kHubFailure);
}

} // namespace
