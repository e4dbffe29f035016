/* parseAnswerIntoArray: every cell of an answer copied into a text of its own. */
#include "platform/hub/answer/hubanswer.h"

#include "platform/hub/answer/hubanswerread.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace hub
{

namespace
{

/* A growing row-major array of malloc'ed texts; what it holds is freed unless taken. */
class CellArray
{
public:
    explicit CellArray(std::size_t columns) : columns_(columns) {}
    ~CellArray()
    {
        for (std::size_t i = 0; i < filled_; ++i)
            std::free(cells_[i]);
        std::free(cells_);
    }
    CellArray(const CellArray &) = delete;
    CellArray &operator=(const CellArray &) = delete;

    /* Room for `rows` rows in all; false when memory runs out. */
    bool reserveRows(std::size_t rows)
    {
        const std::size_t needed = rows * columns_;
        if (needed <= capacity_)
            return true;
        char **cells = static_cast<char **>(std::realloc(cells_, needed * sizeof *cells));
        if (!cells)
            return false;
        cells_ = cells;
        capacity_ = needed;
        return true;
    }

    /* Room for one more row, growing by doubling; false when memory runs out. */
    bool roomForRow()
    {
        if (filled_ + columns_ <= capacity_)
            return true;
        const std::size_t rows = capacity_ / columns_;
        return reserveRows(std::max<std::size_t>(64, rows * 2));
    }

    /* Appends a copy of `cell` as a text; false when memory runs out. */
    bool add(std::string_view cell)
    {
        char *text = static_cast<char *>(std::malloc(cell.size() + 1));
        if (!text)
            return false;
        if (!cell.empty())
            std::memcpy(text, cell.data(), cell.size());
        text[cell.size()] = '\0';
        cells_[filled_++] = text;
        return true;
    }

    /* Hands the array over, fitted to its cells; null when it holds none. */
    char **take()
    {
        char **cells = cells_;
        if (filled_ == 0) {
            std::free(cells);
            cells = nullptr;
        } else if (filled_ < capacity_) {
            if (char **fitted = static_cast<char **>(std::realloc(cells, filled_ * sizeof *cells)))
                cells = fitted;
        }
        cells_ = nullptr;
        filled_ = capacity_ = 0;
        return cells;
    }

private:
    std::size_t columns_;
    char **cells_ = nullptr;
    std::size_t filled_ = 0;
    std::size_t capacity_ = 0;
};

hx::Status noMemory()
{
    return hx::Status(kAnswerNoMemory, "out of memory");
}

/* Reads the rest of an answer of another shape than asked: malformed when it is cut short
 * or broken (a truncated answer is not of another shape), else the mismatch. */
hx::Status mismatch(answer::AnswerReader &in, int columns)
{
    while (in.nextRow())
        in.skipRow();
    if (hx::Status status = in.readTrailer(); !status.ok())
        return status;
    if (hx::Status status = in.requireSuccess(); !status.ok())
        return status;
    return hx::Status(kAnswerMismatch, "the answer has " + std::to_string(in.columns()) +
                                           " columns, " + std::to_string(columns) +
                                           " were asked for");
}

} // namespace

hx::Status parseAnswerIntoArray(std::string_view answer, int columns, int *rows, char ***values)
{
    if (rows)
        *rows = 0;
    if (values)
        *values = nullptr;
    if (!rows || !values || columns < 1 || !answer.data())
        return hx::Status(kAnswerBadArgument, "bad argument");

    answer::AnswerReader in(answer);
    if (!in.readHead())
        return answer::notAnAnswer("no head");
    if (in.columns() != static_cast<std::size_t>(columns))
        return mismatch(in, columns);

    const std::size_t width = static_cast<std::size_t>(columns);
    const std::size_t maxRows = static_cast<std::size_t>(INT_MAX) / width;
    CellArray cells(width);
    /* Room for the rows the head announces, as many as the bytes left can hold. */
    const std::size_t room = std::min<std::uint64_t>(
        {in.rowsHint(), in.left() / (1 + width), static_cast<std::uint64_t>(maxRows)});
    if (room > 0 && !cells.reserveRows(room))
        return noMemory();
    while (in.nextRow()) {
        if (in.rowsRead() > maxRows)
            return noMemory(); /* more cells than a value array can count */
        if (!cells.roomForRow())
            return noMemory();
        for (std::size_t c = 0; c < width; ++c) {
            const std::string_view cell = in.cell();
            if (in.failed())
                return answer::notAnAnswer("cut short in a row");
            if (!cells.add(cell))
                return noMemory();
        }
    }
    if (hx::Status status = in.readTrailer(); !status.ok())
        return status;
    if (hx::Status status = in.requireSuccess(); !status.ok())
        return status;
    *rows = static_cast<int>(in.rowsRead());
    *values = cells.take();
    return hx::Status();
}

hx::Status answerOutcome(std::string_view answer)
{
    answer::AnswerReader in(answer);
    if (!answer.data() || !in.readHead())
        return answer::notAnAnswer("no head");
    while (in.nextRow())
        in.skipRow();
    if (hx::Status status = in.readTrailer(); !status.ok())
        return status;
    if (in.queryStatus() == 0)
        return hx::Status();
    return hx::Status(static_cast<int>(in.queryStatus()), std::string(in.queryMessage()));
}

} // namespace hub
