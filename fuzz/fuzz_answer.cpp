// Fuzzes the answer parsers and the request reader with hostile bytes. The first byte chooses
// the number of columns asked for; the rest is the answer or the request. Every answer the
// parser takes must say so in its trailer too, and the answer read in pieces (their sizes
// drawn from the bytes themselves) must give what the whole answer gives, and the values it
// gives, written again, must read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/request/hubrequest.h"

namespace
{

void release(char **values, int count)
{
    if (values == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        std::free(values[i]);
    std::free(values);
}

bool sameValues(char **a, char **b, int count)
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp(a[i], b[i]) != 0)
            return false;
    return true;
}

/* Reads `text` in pieces of 1 to 64 bytes, the array built for the answer's own number of
 * columns, and aborts unless it gives `status`, `rows` and `values`. */
void checkInPieces(const std::string &text, int columns, const hx::Status &status, int rows,
                   char **values)
{
    std::minstd_rand random(static_cast<unsigned>(std::hash<std::string>()(text)));
    std::uniform_int_distribution<std::size_t> piece(1, 64);
    hub::AnswerCells cells;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t size = piece(random);
        cells.feed(std::string_view(text).substr(at, size));
        at += size;
    }
    cells.finish();
    int piecedRows = 0;
    char **pieced = nullptr;
    const hx::Status piecedStatus = cells.take(columns, &piecedRows, &pieced);
    const bool same = piecedStatus.code() == status.code() &&
                      piecedStatus.message() == status.message() && piecedRows == rows &&
                      (pieced == nullptr) == (values == nullptr) &&
                      (values == nullptr || sameValues(values, pieced, rows * columns));
    release(pieced, piecedRows * columns);
    if (!same)
        std::abort(); // the answer in pieces is read as the whole answer
}

/* Writes the values parsed into `columns` columns as an answer again, and aborts unless its
 * parse gives them back: what the reader takes, the writer writes. */
void checkWrittenAgain(int columns, int rows, char **values)
{
    static const char *const names[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    hub::ByteBuffer buffer;
    hub::AnswerWriter writer(names, static_cast<std::size_t>(columns), buffer);
    (void)writer.begin(hub::RowsHint{});
    std::string_view row[8];
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            row[c] = values[r * columns + c];
        (void)writer.row(row);
    }
    (void)writer.end(hx::Status());
    if (std::memchr(buffer.data(), '\0', buffer.size()) != nullptr)
        std::abort(); // an answer is a text
    int againRows = 0;
    char **again = nullptr;
    const hx::Status status = hub::parseAnswerIntoArray(buffer.view(), columns, &againRows, &again);
    const bool same = status.ok() && againRows == rows &&
                      (rows == 0 || sameValues(values, again, rows * columns));
    release(again, againRows * columns);
    if (!same)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int columns = data[0] % 8 + 1;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);

    int rows = 0;
    char **values = nullptr;
    const hx::Status status = hub::parseAnswerIntoArray(text, columns, &rows, &values);
    checkInPieces(text, columns, status, rows, values);
    if (status.ok()) {
        checkWrittenAgain(columns, rows, values);
        release(values, rows * columns);
        if (!hub::answerOutcome(text).ok())
            std::abort(); // a parsed answer is a complete, successful one
    } else if (values != nullptr || rows != 0) {
        std::abort(); // a failed parse hands nothing back
    }

    char *child = nullptr;
    (void)hub::parseChildValue(text, "HOSTADDR", "NM", &child);
    std::free(child);

    std::string query;
    (void)hub::readRequest(text, query);
    return 0;
}
