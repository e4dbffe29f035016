#include "platform/hub/answer/hubanswer.h"

#include "platform/hub/answer/hubanswerxml.h"
#include "platform/hub/core/hubxmltext.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace hub
{

namespace
{

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* Decodes the hexadecimal `cell` into `out`, which has room for cell.size() / 2 bytes.
 * false when it is not hexadecimal. */
bool decodeHex(std::string_view cell, char *out)
{
    if (cell.size() % 2)
        return false;
    for (std::size_t i = 0; i < cell.size(); i += 2) {
        int high = hexDigit(cell[i]), low = hexDigit(cell[i + 1]);
        if (high < 0 || low < 0)
            return false;
        *out++ = static_cast<char>(high << 4 | low);
    }
    return true;
}

/* The number of cells in a row's text: one more than its tabs. */
std::size_t cellCount(std::string_view row)
{
    std::size_t count = 1;
    for (const char *p = row.data(), *end = p + row.size();
         (p = static_cast<const char *>(std::memchr(p, '\t', static_cast<std::size_t>(end - p))));
         ++p)
        ++count;
    return count;
}

/* The cell that starts at `at` in `row`: up to the next tab or the end. */
std::string_view cellFrom(std::string_view row, std::size_t at)
{
    std::size_t tab = row.find('\t', at);
    return row.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at);
}

/* Walks the structure of an answer and hands the column names and each row's text to the
 * subclass. Anything outside the format fails the parse as malformed. */
class AnswerReader : public SaxHandler
{
public:
    void startElement(const char *name, const XmlAttribute *attributes, int count) override
    {
        bool plain = count == 0;
        switch (state_) {
        case kBeforeAnswer:
            expect(std::strcmp(name, "answer") == 0 && (plain || readRowsHint(attributes, count)),
                   kBeforeColumns, name);
            break;
        case kBeforeColumns:
            expect(plain && std::strcmp(name, "columns") == 0, kInColumns, name);
            break;
        case kInColumns:
            expect(plain && std::strcmp(name, "name") == 0, kInName, name);
            name_.clear();
            break;
        case kInAnswer:
            hexRow_ = name[0] == 'h';
            expect(plain && (name[0] == 'r' || hexRow_) && name[1] == '\0', kInRow, name);
            rowText_.clear();
            break;
        default: fail(std::string("unexpected element <") + name + ">"); break;
        }
    }

    void endElement() override
    {
        switch (state_) {
        case kInName:
            names_.push_back(name_);
            state_ = kInColumns;
            break;
        case kInColumns:
            state_ = kInAnswer;
            columnsKnown();
            break;
        case kInRow:
            state_ = kInAnswer;
            row(rowText_, hexRow_);
            ++row_;
            break;
        case kInAnswer: state_ = kAfterAnswer; break;
        default: fail("the answer has no columns element"); break;
        }
    }

    /* A row's text may come in several pieces (around every entity, across input chunks). */
    void text(const char *data, std::size_t length) override
    {
        if (state_ == kInRow)
            rowText_.append(data, length);
        else if (state_ == kInName)
            name_.append(data, length);
        else if (!isXmlSpace(data, length))
            fail("text outside a row or a column name");
    }

    bool complete() const { return state_ == kAfterAnswer; }

protected:
    virtual void columnsKnown() {}
    /* One row: its cells separated by tabs, each in hexadecimal when `hex`. */
    virtual void row(std::string_view text, bool hex) = 0;

    /* The value of one cell, decoded from hexadecimal when `hex`; false when it is not. */
    static bool cellValue(std::string_view cell, bool hex, std::string &value)
    {
        if (!hex) {
            value.assign(cell.data(), cell.size());
            return true;
        }
        value.resize(cell.size() / 2);
        return decodeHex(cell, &value[0]);
    }

    std::vector<std::string> names_;
    std::size_t row_ = 0;
    std::size_t rowsHint_ = 0; /* the rows the answer says it has; 0 when it does not say */

private:
    /* The answer's one attribute: rows="N", N decimal. */
    bool readRowsHint(const XmlAttribute *attributes, int count)
    {
        if (count != 1 || std::strcmp(attributes[0].name, "rows") != 0 ||
            attributes[0].length == 0 || attributes[0].length > 18)
            return false;
        std::size_t rows = 0;
        for (std::size_t i = 0; i < attributes[0].length; ++i) {
            const char digit = attributes[0].value[i];
            if (digit < '0' || digit > '9')
                return false;
            rows = rows * 10 + static_cast<std::size_t>(digit - '0');
        }
        rowsHint_ = rows;
        return true;
    }

    enum State {
        kBeforeAnswer,
        kBeforeColumns,
        kInColumns,
        kInName,
        kInAnswer,
        kInRow,
        kAfterAnswer
    };

    void expect(bool ok, State next, const char *name)
    {
        if (ok)
            state_ = next;
        else
            fail(std::string("unexpected element <") + name + "> or attributes");
    }

    State state_ = kBeforeAnswer;
    std::string name_;
    std::string rowText_;
    bool hexRow_ = false;
};

/* Collects every cell into a growing value array of malloc'ed texts. */
class ArrayReader : public AnswerReader
{
public:
    /* `answerSize` bounds the room made for the rows an answer says it has: every row
     * takes at least four bytes ("<r/>"). */
    ArrayReader(std::size_t columns, std::size_t answerSize)
        : columns_(columns), maxRows_(answerSize / 4)
    {
    }
    ~ArrayReader() override { release(); }

    int status() const { return status_; }
    /* A well-formed answer of another shape than asked: the reason, or empty. */
    const std::string &mismatch() const { return mismatch_; }

    /* Hands the array over (null when there are no rows). */
    char **take(int &rows)
    {
        rows = static_cast<int>(row_);
        char **values = cells_;
        if (values && filled_ > 0 && filled_ < capacity_) {
            if (char **shrunk =
                    static_cast<char **>(std::realloc(values, filled_ * sizeof *values)))
                values = shrunk;
        }
        if (filled_ == 0) {
            std::free(values);
            values = nullptr;
        }
        cells_ = nullptr;
        filled_ = capacity_ = 0;
        return values;
    }

protected:
    void columnsKnown() override
    {
        if (names_.size() != columns_) {
            mismatch("the answer has " + std::to_string(names_.size()) + " columns, " +
                     std::to_string(columns_) + " were asked for");
            return;
        }
        /* Room for every row at once spares the array its growth by copies. */
        const std::size_t rows = std::min(rowsHint_, maxRows_);
        if (rows > 0 && rows <= static_cast<std::size_t>(INT_MAX) / columns_)
            grow(rows * columns_);
    }

    /* Splits the row at its tabs and copies each cell into a block of its exact size, in one
     * pass over the text. */
    void row(std::string_view text, bool hex) override
    {
        if (!mismatch_.empty())
            return;
        if (row_ + 1 > static_cast<std::size_t>(INT_MAX) / columns_) {
            noMemory();
            return;
        }
        if (filled_ + columns_ > capacity_ && !grow(filled_ + columns_))
            return;
        const char *p = text.data();
        const char *const end = p + text.size();
        for (std::size_t c = 0; c < columns_; ++c) {
            const bool last = c + 1 == columns_;
            const char *tab =
                static_cast<const char *>(std::memchr(p, '\t', static_cast<std::size_t>(end - p)));
            if (last == (tab != nullptr)) {
                mismatch("row " + std::to_string(row_ + 1) + " has " +
                         std::to_string(cellCount(text)) + " cells, " + std::to_string(columns_) +
                         " were asked for");
                return;
            }
            const char *cellEnd = tab ? tab : end;
            std::size_t length = static_cast<std::size_t>(cellEnd - p);
            char *value = static_cast<char *>(std::malloc((hex ? length / 2 : length) + 1));
            if (!value) {
                noMemory();
                return;
            }
            cells_[filled_++] = value;
            if (!hex) {
                std::memcpy(value, p, length);
            } else if (!decodeHex(std::string_view(p, length), value)) {
                fail("a hexadecimal cell is not hexadecimal");
                return;
            } else {
                length /= 2;
            }
            value[length] = '\0';
            p = cellEnd + 1;
        }
    }

private:
    bool grow(std::size_t needed)
    {
        std::size_t capacity = capacity_ ? capacity_ * 2 : std::max(needed, columns_ * 64);
        while (capacity < needed)
            capacity *= 2;
        char **cells = static_cast<char **>(std::realloc(cells_, capacity * sizeof *cells));
        if (!cells) {
            noMemory();
            return false;
        }
        cells_ = cells;
        capacity_ = capacity;
        return true;
    }

    /* The rest is still read: a truncated answer can look like a short row, and then it is
     * malformed rather than of another shape. */
    void mismatch(const std::string &why)
    {
        if (mismatch_.empty())
            mismatch_ = why;
        release();
    }

    void noMemory()
    {
        if (!failed())
            status_ = kAnswerNoMemory;
        fail("out of memory");
    }

    void release()
    {
        for (std::size_t i = 0; i < filled_; ++i)
            std::free(cells_[i]);
        std::free(cells_);
        cells_ = nullptr;
        filled_ = capacity_ = 0;
    }

    std::size_t columns_;
    std::size_t maxRows_;
    char **cells_ = nullptr;
    std::size_t filled_ = 0;
    std::size_t capacity_ = 0;
    std::string mismatch_;
    int status_ = kAnswerMalformed; /* the status of a failure, until one says otherwise */
};

/* Keeps the first row's value of one named column. */
class FirstValueReader : public AnswerReader
{
public:
    explicit FirstValueReader(const char *element) : element_(element) {}

    bool found() const { return found_; }
    const std::string &value() const { return value_; }

protected:
    void columnsKnown() override
    {
        for (std::size_t i = 0; i < names_.size() && index_ < 0; ++i)
            if (names_[i] == element_)
                index_ = static_cast<long>(i);
    }

    void row(std::string_view text, bool hex) override
    {
        if (cellCount(text) != names_.size()) {
            fail("row " + std::to_string(row_ + 1) + " does not have one cell per column");
            return;
        }
        if (row_ == 0 && index_ >= 0) {
            std::size_t at = 0;
            for (long i = 0; i < index_; ++i)
                at = text.find('\t', at) + 1;
            if (!cellValue(cellFrom(text, at), hex, value_))
                fail("a hexadecimal cell is not hexadecimal");
            found_ = true;
        }
    }

private:
    const char *element_;
    long index_ = -1;
    bool found_ = false;
    std::string value_;
};

/* Finds the text of the first top-level element `child` in markup wrapped as <v>...</v>. */
class ChildReader : public SaxHandler
{
public:
    explicit ChildReader(const char *child) : child_(child) {}

    void startElement(const char *name, const XmlAttribute *, int) override
    {
        ++depth_;
        if (depth_ == 2 && !found_ && !inChild_ && std::strcmp(name, child_) == 0)
            inChild_ = true;
    }

    void endElement() override
    {
        if (depth_ == 2 && inChild_) {
            inChild_ = false;
            found_ = true;
        }
        --depth_;
    }

    void text(const char *data, std::size_t length) override
    {
        if (inChild_)
            value_.append(data, length);
    }

    bool found() const { return found_; }
    const std::string &value() const { return value_; }

private:
    const char *child_;
    int depth_ = 0;
    bool inChild_ = false;
    bool found_ = false;
    std::string value_;
};

} // namespace

hx::Status parseAnswerIntoArray(std::string_view answer, int columns, int *rows, char ***values)
{
    if (rows)
        *rows = 0;
    if (values)
        *values = nullptr;
    if (!rows || !values || columns < 1 || !answer.data())
        return hx::Status(kAnswerBadArgument, "bad argument");
    ArrayReader reader(static_cast<std::size_t>(columns), answer.size());
    std::string why;
    if (!parseXml(answer, reader, why) || !reader.complete())
        return hx::Status(reader.failed() ? reader.status() : kAnswerMalformed,
                          why.empty() ? "the answer is not complete" : why);
    if (!reader.mismatch().empty())
        return hx::Status(kAnswerMismatch, reader.mismatch());
    *values = reader.take(*rows);
    return hx::Status();
}

hx::Status parseChildValue(std::string_view answer, const char *element, const char *child,
                           char **value)
{
    if (value)
        *value = nullptr;
    if (!value || !element || !child || !answer.data())
        return hx::Status(kAnswerBadArgument, "bad argument");
    FirstValueReader reader(element);
    std::string why;
    if (!parseXml(answer, reader, why) || !reader.complete())
        return hx::Status(kAnswerMalformed, why.empty() ? "the answer is not complete" : why);
    if (!reader.found())
        return hx::Status();

    std::string markup;
    markup.reserve(reader.value().size() + 7);
    markup.append("<v>").append(reader.value()).append("</v>");
    ChildReader children(child);
    if (!parseXml(markup, children, why) || !children.found())
        return hx::Status(); /* plain text, or markup without that child */
    *value = strdup(children.value().c_str());
    if (!*value)
        return hx::Status(kAnswerNoMemory, "out of memory");
    return hx::Status();
}

} // namespace hub
