#include "platform/host/hub/hubanswer.h"

#include "platform/host/hub/hubxml.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace hub {

namespace {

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

bool decodeHex(std::string &text)
{
    if (text.size() % 2)
        return false;
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        text[out++] = static_cast<char>(high << 4 | low);
    }
    text.resize(out);
    return true;
}

/* Walks the structure of an answer and hands each column name and cell value to the
 * subclass. Anything outside the format fails the parse as malformed. */
class AnswerReader : public SaxHandler {
public:
    void startElement(const char *name, const char **attributes) override
    {
        bool plain = attributes[0] == nullptr;
        switch (state_) {
        case kBeforeAnswer:
            expect(plain && std::strcmp(name, "answer") == 0, kBeforeColumns, name);
            break;
        case kBeforeColumns:
            expect(plain && std::strcmp(name, "columns") == 0, kInColumns, name);
            break;
        case kInColumns:
            expect(plain && std::strcmp(name, "name") == 0, kInName, name);
            value_.clear();
            break;
        case kInAnswer:
            expect(plain && std::strcmp(name, "row") == 0, kInRow, name);
            column_ = 0;
            break;
        case kInRow:
            hex_ = !plain && std::strcmp(attributes[0], "enc") == 0 &&
                   std::strcmp(attributes[1], "hex") == 0 && attributes[2] == nullptr;
            expect((plain || hex_) && std::strcmp(name, "c") == 0, kInCell, name);
            value_.clear();
            break;
        default:
            fail(std::string("unexpected element <") + name + ">");
            break;
        }
    }

    void endElement(const char *) override
    {
        switch (state_) {
        case kInName:
            names_.push_back(value_);
            state_ = kInColumns;
            break;
        case kInColumns:
            state_ = kInAnswer;
            columnsKnown();
            break;
        case kInCell:
            state_ = kInRow;
            if (hex_ && !decodeHex(value_)) {
                fail("a hexadecimal cell is not hexadecimal");
                break;
            }
            cell(column_++, value_);
            break;
        case kInRow:
            state_ = kInAnswer;
            rowEnded();
            ++row_;
            break;
        case kInAnswer:
            state_ = kAfterAnswer;
            break;
        default:
            fail("the answer has no columns element");
            break;
        }
    }

    void text(const char *data, int length) override
    {
        if (state_ == kInName || state_ == kInCell)
            value_.append(data, static_cast<std::size_t>(length));
        else if (!isXmlSpace(data, length))
            fail("text outside a cell");
    }

    bool complete() const { return state_ == kAfterAnswer; }

protected:
    virtual void columnsKnown() {}
    virtual void cell(std::size_t column, const std::string &value) = 0;
    virtual void rowEnded() {}

    std::vector<std::string> names_;
    std::size_t row_ = 0;
    std::size_t column_ = 0;

private:
    enum State { kBeforeAnswer, kBeforeColumns, kInColumns, kInName, kInAnswer, kInRow, kInCell,
                 kAfterAnswer };

    void expect(bool ok, State next, const char *name)
    {
        if (ok)
            state_ = next;
        else
            fail(std::string("unexpected element <") + name + "> or attributes");
    }

    State state_ = kBeforeAnswer;
    std::string value_;
    bool hex_ = false;
};

/* Collects every cell into a growing value array of malloc'ed texts. */
class ArrayReader : public AnswerReader {
public:
    explicit ArrayReader(std::size_t columns) : columns_(columns) {}
    ~ArrayReader() override { release(); }

    int status() const { return status_; }

    /* Hands the array over (null when there are no rows). */
    char **take(int &rows)
    {
        rows = static_cast<int>(row_);
        char **values = cells_;
        if (values && filled_ > 0 && filled_ < capacity_) {
            if (char **shrunk = static_cast<char **>(std::realloc(values, filled_ * sizeof *values)))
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
        if (names_.size() != columns_)
            mismatch("the answer has " + std::to_string(names_.size()) + " columns, " +
                     std::to_string(columns_) + " were asked for");
    }

    void cell(std::size_t column, const std::string &value) override
    {
        if (column >= columns_) {
            mismatch("row " + std::to_string(row_ + 1) + " has more than " +
                     std::to_string(columns_) + " cells");
            return;
        }
        if (filled_ == capacity_ && !grow())
            return;
        char *text = static_cast<char *>(std::malloc(value.size() + 1));
        if (!text) {
            noMemory();
            return;
        }
        std::memcpy(text, value.data(), value.size());
        text[value.size()] = '\0';
        cells_[filled_++] = text;
    }

    void rowEnded() override
    {
        if (column_ != columns_)
            mismatch("row " + std::to_string(row_ + 1) + " has " + std::to_string(column_) +
                     " cells, " + std::to_string(columns_) + " were asked for");
        else if (row_ + 1 > static_cast<std::size_t>(INT_MAX) / columns_)
            noMemory();
    }

private:
    bool grow()
    {
        std::size_t capacity = capacity_ ? capacity_ * 2 : columns_ * 64;
        char **cells = static_cast<char **>(std::realloc(cells_, capacity * sizeof *cells));
        if (!cells) {
            noMemory();
            return false;
        }
        cells_ = cells;
        capacity_ = capacity;
        return true;
    }

    void mismatch(const std::string &why)
    {
        if (!failed())
            status_ = kAnswerMismatch;
        fail(why);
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
    char **cells_ = nullptr;
    std::size_t filled_ = 0;
    std::size_t capacity_ = 0;
    int status_ = kAnswerMalformed; /* the status of a failure, until one says otherwise */
};

/* Keeps the first row's value of one named column. */
class FirstValueReader : public AnswerReader {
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

    void cell(std::size_t column, const std::string &value) override
    {
        if (row_ == 0 && index_ >= 0 && column == static_cast<std::size_t>(index_)) {
            value_ = value;
            found_ = true;
        }
    }

    void rowEnded() override
    {
        if (column_ != names_.size())
            fail("row " + std::to_string(row_ + 1) + " does not have one cell per column");
    }

private:
    const char *element_;
    long index_ = -1;
    bool found_ = false;
    std::string value_;
};

/* Finds the text of the first top-level element `child` in markup wrapped as <v>...</v>. */
class ChildReader : public SaxHandler {
public:
    explicit ChildReader(const char *child) : child_(child) {}

    void startElement(const char *name, const char **) override
    {
        ++depth_;
        if (depth_ == 2 && !found_ && !inChild_ && std::strcmp(name, child_) == 0)
            inChild_ = true;
    }

    void endElement(const char *) override
    {
        if (depth_ == 2 && inChild_) {
            inChild_ = false;
            found_ = true;
        }
        --depth_;
    }

    void text(const char *data, int length) override
    {
        if (inChild_)
            value_.append(data, static_cast<std::size_t>(length));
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

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

} // namespace

int parseAnswerIntoArray(std::string_view answer, int columns, int *rows, char ***values,
                         std::string *error)
{
    if (rows)
        *rows = 0;
    if (values)
        *values = nullptr;
    if (!rows || !values || columns < 1 || !answer.data()) {
        setError(error, "bad argument");
        return kAnswerBadArgument;
    }
    ArrayReader reader(static_cast<std::size_t>(columns));
    std::string why;
    if (!parseXml(answer, reader, why) || !reader.complete()) {
        setError(error, why.empty() ? "the answer is not complete" : why);
        return reader.failed() ? reader.status() : kAnswerMalformed;
    }
    *values = reader.take(*rows);
    return kAnswerOk;
}

int parseChildValue(std::string_view answer, const char *element, const char *child,
                    char **value, std::string *error)
{
    if (value)
        *value = nullptr;
    if (!value || !element || !child || !answer.data()) {
        setError(error, "bad argument");
        return kAnswerBadArgument;
    }
    FirstValueReader reader(element);
    std::string why;
    if (!parseXml(answer, reader, why) || !reader.complete()) {
        setError(error, why.empty() ? "the answer is not complete" : why);
        return kAnswerMalformed;
    }
    if (!reader.found())
        return kAnswerOk;

    std::string markup;
    markup.reserve(reader.value().size() + 7);
    markup.append("<v>").append(reader.value()).append("</v>");
    ChildReader children(child);
    if (!parseXml(markup, children, why) || !children.found())
        return kAnswerOk; /* plain text, or markup without that child */
    *value = strdup(children.value().c_str());
    if (!*value) {
        setError(error, "out of memory");
        return kAnswerNoMemory;
    }
    return kAnswerOk;
}

} // namespace hub
