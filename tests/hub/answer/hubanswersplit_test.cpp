/* An answer read as its bytes come, in any split, gives what the whole answer gives. */
#include "platform/hub/answer/hubanswer.h"
#include "tests/hub/support/hubtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace std::string_literals;
using Rows = std::vector<std::vector<std::string>>;
using hubtest::answerOf;

/* What one parse gave: its code and message, and the rows when it succeeded. */
struct Parsed {
    int code = -1;
    std::string message;
    Rows rows;
    // The message counts as well as the code, so an error must read the same wherever the answer
    // was split.
    bool operator==(const Parsed &other) const
    {
        return code == other.code && message == other.message && rows == other.rows;
    }
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Parsed;
// otherwise a failed comparison prints raw bytes.
void PrintTo(const Parsed &parsed, std::ostream *out)
{
    *out << parsed.code << " [" << parsed.message << "] " << testing::PrintToString(parsed.rows);
}

Parsed parsed(const hx::Status &status, int rows, char **values, int columns)
{
    Parsed result{status.code(), status.message(), {}};
    // The array is taken after a success with rows; in the other cases code and message are the
    // whole result.
    if (status.ok() && rows > 0)
        result.rows = hubtest::takeValues(values, rows, columns);
    return result;
}

Parsed whole(const std::string &answer, int columns)
{
    int rows = 0;
    char **values = nullptr;
    const hx::Status status = hub::parseAnswerIntoArray(answer, columns, &rows, &values);
    return parsed(status, rows, values, columns);
}

/* The answer fed in the pieces that `cuts` ends (ascending offsets), then taken for
 * `columns`; `ownColumns` builds the array for the answer's own number of columns. */
Parsed inPieces(const std::string &answer, const std::vector<std::size_t> &cuts, int columns,
                bool ownColumns, std::size_t *mostUnread = nullptr)
{
    // 0 leaves the number of columns to the answer's head, and a mismatch then shows up in take.
    // Both ways must end in the same status.
    hub::AnswerCells cells(ownColumns ? 0 : columns);
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        // With cuts {3, 7} and 10 bytes, feed gets bytes 0 to 2 and 3 to 6, and finish gets 7 to
        // 9. Without cuts, finish gets the whole answer.
        cells.feed(std::string_view(answer).substr(from, cut - from));
        // Measured after each feed, when the whole lines should be used up and just the started
        // one is waiting.
        if (mostUnread)
            *mostUnread = std::max(*mostUnread, cells.unread());
        from = cut;
    }
    cells.finish(std::string_view(answer).substr(from));
    int rows = 0;
    char **values = nullptr;
    const hx::Status status = cells.take(columns, &rows, &values);
    return parsed(status, rows, values, columns);
}

std::vector<std::size_t> everyByte(std::size_t size)
{
    std::vector<std::size_t> cuts;
    // From 1 to size - 1, so no piece is empty: size 3 gives {1, 2}. Sizes 0 and 1 give no cuts.
    for (std::size_t at = 1; at < size; ++at)
        cuts.push_back(at);
    return cuts;
}

std::vector<std::size_t> randomCuts(std::size_t size, std::mt19937 &random)
{
    std::vector<std::size_t> cuts;
    // Steps of at least 1 keep the offsets ascending. A short answer may get no cut at all.
    std::uniform_int_distribution<std::size_t> step(1, 300);
    for (std::size_t at = step(random); at < size; at += step(random))
        cuts.push_back(at);
    return cuts;
}

/* Answers of every kind, each with the number of columns its head names. */
std::vector<std::string> answers()
{
    const std::string good = answerOf({"A", "B"}, {{"one", "t&o"},
                                                   {"", "x\x01"},
                                                   {"nul\0inside"s, ""},
                                                   {std::string(200, 'l'), std::string(130, 'm')}});
    const std::string head = "HXA2\t2\t0\nA\tB\n";
    std::vector<std::string> all = {
        good,
        answerOf({"A", "B"}, {}),
        answerOf({"NODE"}, {{"a"}, {"b"}}),
        answerOf({"NODE"}, {{""}, {""}}),
        answerOf({"A", "B", "C"}, {{"1", "2", "3"}}),
        answerOf({"A", "B"}, {{"1", "2"}}, hx::Status(hub::kQueryTimeout, "ran past 2 s")),
        answerOf({}, {}, hx::Status(hub::kBadQuery, "syntax")),
        "",
        "HXA1\x01\x01"
        "A\x00\x00\x00\x00\x00"s,
        "HXA2\t127\t0\n"s,
        head + "1\tab",
        head + "1\\x\t2\n\\.\t0\t1\t\n",
        head + "1\t2\t3\n",
        head + "1\t2\n\\.\t0\t2\t\n",
        head + "1\t2\n\\.\t99999999999\t1\t\n",
        head + "\\\\1\\n\t\\x7f2\n\\.\t0\t1\t\n",
        good + "x",
        "HXA2\t1\t0\nA\n\\.\t0\t0\t\n\n"s,
    };
    // Each proper prefix of the good answer, the empty one included, so that an answer may also
    // end in the middle of an escape, a cell or the trailer.
    for (std::size_t length = 0; length < good.size(); ++length)
        all.push_back(good.substr(0, length));
    return all;
}

TEST(AnswerInPieces, GivesWhatTheWholeAnswerGives)
{
    // A fixed seed, so that a failing split comes back on the next run.
    std::mt19937 random(20240115);
    for (const std::string &answer : answers()) {
        // One to three columns make the same answer a match in one round and a mismatch in
        // another.
        for (int columns = 1; columns <= 3; ++columns) {
            const Parsed expected = whole(answer, columns);
            for (bool ownColumns : {false, true}) {
                const std::string what = testing::PrintToString(answer) + " into " +
                                         std::to_string(columns) + " columns" +
                                         (ownColumns ? ", built for its own" : "");
                EXPECT_EQ(inPieces(answer, {}, columns, ownColumns), expected) << what;
                // The hardest split: an escape such as \x01 is spread over four pieces and the
                // trailer's mark over two.
                EXPECT_EQ(inPieces(answer, everyByte(answer.size()), columns, ownColumns), expected)
                    << what << ", a byte at a time";
                for (int round = 0; round < 3; ++round)
                    EXPECT_EQ(
                        inPieces(answer, randomCuts(answer.size(), random), columns, ownColumns),
                        expected)
                        << what << ", in random pieces";
            }
        }
    }
}

TEST(AnswerInPieces, KeepOnlyThePartNotYetWhole)
{
    Rows rows;
    for (int i = 0; i < 2000; ++i)
        rows.push_back({std::to_string(i), std::string(300, 'v')});
    rows.push_back({"large", std::string(100000, 'w')});
    const std::string answer = answerOf({"A", "B"}, rows);
    std::vector<std::size_t> cuts;
    // Pieces of 4096 bytes hold several of the short rows, while the large row spans some 25
    // pieces.
    for (std::size_t at = 4096; at < answer.size(); at += 4096)
        cuts.push_back(at);
    std::size_t mostUnread = 0;
    const Parsed back = inPieces(answer, cuts, 2, true, &mostUnread);
    EXPECT_EQ(back, whole(answer, 2));
    EXPECT_EQ(back.rows, rows);
    /* At most the longest line, a row with a cell of 100000 bytes. */
    EXPECT_LE(mostUnread, 100000u + 16);
}

TEST(AnswerInPieces, CellsAreHandedOverOnce)
{
    const std::string answer = answerOf({"A"}, {{"x"}});
    hub::AnswerCells cells;
    cells.finish(answer);
    EXPECT_EQ(cells.columns(), 1u);
    int rows = 0;
    char **values = nullptr;
    // A take with the wrong number of columns must leave the cells in place, or the next take
    // could not succeed.
    EXPECT_EQ(cells.take(2, &rows, &values).code(), hub::kAnswerMismatch);
    ASSERT_TRUE(hubtest::ok(cells.take(1, &rows, &values)));
    EXPECT_EQ(hubtest::takeValues(values, rows, 1), (Rows{{"x"}}));
    // The array now belongs to the caller, so a second take is refused. It also resets both
    // outputs, which still held the first array, so that the array cannot be taken for a new one.
    EXPECT_EQ(cells.take(1, &rows, &values).code(), hub::kAnswerBadArgument);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(values, nullptr);
}

} // namespace
