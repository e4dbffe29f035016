/* AnswerCells and parseAnswerIntoArray: every cell of an answer copied into a text of its own
 * as the answer is read. */
#include "platform/hub/answer/hubanswer.h"

#include "platform/hub/answer/hubanswerread.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace hub
{

namespace
{

/* The most cells made room for at once when the answer's size is not known: an announced
 * number of rows above it is grown to, not trusted. */
constexpr std::size_t kMostCellsAtOnce = std::size_t{1} << 24;

/* A growing row-major array of malloc'ed texts; what it holds is freed unless taken. */
class CellArray
{
public:
    explicit CellArray(std::size_t columns) : columns_(columns) {}
    ~CellArray() { release(); }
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

    void release()
    {
        for (std::size_t i = 0; i < filled_; ++i)
            std::free(cells_[i]);
        std::free(cells_);
        cells_ = nullptr;
        filled_ = capacity_ = 0;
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

} // namespace

/* The cells are made while the answer is read; running out of memory for them (or more
 * cells than a value array counts) drops them and is remembered, and the reading goes on:
 * an answer of another number of columns than asked is judged by all its bytes. */
struct AnswerCells::State : answer::AnswerParts {
    State(int columns, std::size_t bytes)
        : wanted(static_cast<std::size_t>(columns)), answerBytes(bytes), reader(*this)
    {
    }

    void head(const std::vector<std::string> &names, std::uint64_t rowsHint,
              std::uint64_t consumed) override
    {
        width = names.size();
        if (width == 0 || (wanted != 0 && wanted != width))
            return;
        cells = std::make_unique<CellArray>(width);
        maxRows = static_cast<std::size_t>(INT_MAX) / width;
        /* Room for the rows the head announces, as many as the bytes can hold. */
        const std::uint64_t bound = answerBytes != kSizeUnknown ? (answerBytes - consumed) / width
                                                                : kMostCellsAtOnce / width;
        const std::size_t room = static_cast<std::size_t>(
            std::min<std::uint64_t>({rowsHint, bound, static_cast<std::uint64_t>(maxRows)}));
        if (room > 0 && !cells->reserveRows(room))
            dropForWantOfMemory();
    }

    void row(std::uint64_t number) override
    {
        if (cells && (number > maxRows || !cells->roomForRow()))
            dropForWantOfMemory(); /* more cells than a value array can count, or no room */
        rows = number;
    }

    void cell(std::string_view bytes) override
    {
        if (cells && !cells->add(bytes))
            dropForWantOfMemory();
    }

    void dropForWantOfMemory()
    {
        cells.reset();
        outOfMemory = true;
    }

    std::size_t wanted;
    std::size_t answerBytes;
    answer::AnswerReader reader;
    hx::Status outcome;
    std::size_t width = 0;
    std::size_t maxRows = 0;
    std::uint64_t rows = 0;
    std::unique_ptr<CellArray> cells;
    bool outOfMemory = false;
    bool taken = false;
};

AnswerCells::AnswerCells(int columns, std::size_t answerBytes)
    : state_(std::make_unique<State>(columns > 0 ? columns : 0, answerBytes))
{
}

AnswerCells::~AnswerCells() = default;

void AnswerCells::feed(std::string_view bytes)
{
    state_->reader.feed(bytes);
}

void AnswerCells::finish(std::string_view lastBytes)
{
    State &s = *state_;
    s.outcome = s.reader.finish(lastBytes);
    if (!s.outcome.ok() || s.reader.queryStatus() != 0)
        s.cells.reset();
}

std::size_t AnswerCells::columns() const
{
    return state_->width;
}

bool AnswerCells::outOfMemory() const
{
    return state_->outOfMemory;
}

std::size_t AnswerCells::unread() const
{
    return state_->reader.unread();
}

hx::Status AnswerCells::take(int columns, int *rows, char ***values)
{
    if (rows)
        *rows = 0;
    if (values)
        *values = nullptr;
    if (!rows || !values || columns < 1)
        return hx::Status(kAnswerBadArgument, "bad argument");
    State &s = *state_;
    if (!s.reader.hasHead())
        return s.outcome;
    if (s.width != static_cast<std::size_t>(columns)) {
        if (!s.outcome.ok())
            return s.outcome;
        if (s.reader.queryStatus() != 0)
            return answer::queryFailed(s.reader);
        return hx::Status(kAnswerMismatch, "the answer has " + std::to_string(s.width) +
                                               " columns, " + std::to_string(columns) +
                                               " were asked for");
    }
    if (s.outOfMemory)
        return noMemory();
    if (!s.outcome.ok())
        return s.outcome;
    if (s.reader.queryStatus() != 0)
        return answer::queryFailed(s.reader);
    if (!s.cells || s.taken)
        return hx::Status(kAnswerBadArgument, "the cells were handed over already");
    s.taken = true;
    *rows = static_cast<int>(s.rows);
    *values = s.cells->take();
    s.cells.reset();
    return hx::Status();
}

hx::Status parseAnswerIntoArray(std::string_view answer, int columns, int *rows, char ***values)
{
    if (rows)
        *rows = 0;
    if (values)
        *values = nullptr;
    if (!rows || !values || columns < 1 || !answer.data())
        return hx::Status(kAnswerBadArgument, "bad argument");
    try {
        AnswerCells cells(columns, answer.size());
        cells.finish(answer);
        return cells.take(columns, rows, values);
    } catch (const std::bad_alloc &) {
        return noMemory();
    }
}

} // namespace hub
