/*
 * Turns the XML text of an answer into an array of all its cells, or into the value of one child
 * of one cell. parseXml drives a handler: AnswerReader is a state machine that checks the order of
 * the elements and passes columns and rows on through columnsKnown and row, which ArrayReader and
 * FirstValueReader override. A row travels as the attributes of one r element, so it is handled
 * whole at its start tag. parseChildValue parses twice, first the answer and then the cell's value
 * with ChildReader. A reader's result counts only after parseXml has succeeded and complete() is
 * true.
 */
#include "platform/host/hub/hubanswer.h"

#include "platform/host/hub/hubxml.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace hub {

namespace {

// Gives -1 for a character that is not a digit, so that it cannot be confused with the value 0.
// Both letter cases are accepted.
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

// Decodes in place: the write position never passes the read position, so no second buffer is
// needed. "4e4D" becomes "NM", and an empty text stays empty. After a false return the text may be
// partly overwritten and must not be used.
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

/* The column number in a cell attribute name: 3 for "c3" (text) or "x3" (hexadecimal);
 * 0 when the name is neither. */
std::size_t cellNumber(const char *name, bool &hex)
{
    hex = name[0] == 'x';
    // The first digit must be 1 to 9, which rules out "c0" and "c01" and leaves one spelling per
    // column. A bare "c" fails here too, as its terminating zero is below '1'.
    if ((name[0] != 'c' && !hex) || name[1] < '1' || name[1] > '9')
        return 0;
    std::size_t number = 0;
    for (const char *p = name + 1; *p; ++p) {
        // The limit is tested before the multiplication, so the result is at most 1000000009 and
        // fits even 32 bits. For "c12" the number goes 0, 1, 12.
        if (*p < '0' || *p > '9' || number > 100000000)
            return 0;
        number = number * 10 + static_cast<std::size_t>(*p - '0');
    }
    return number;
}

/* Walks the structure of an answer and hands the column names and each row's cells to the
 * subclass. Anything outside the format fails the parse as malformed. */
class AnswerReader : public SaxHandler {
public:
    // Moves on when the element is the one the current state allows; r alone may carry attributes.
    // A start tag inside a name or an r element has no case of its own and fails in the default
    // branch.
    void startElement(const char *name, const XmlAttribute *attributes, int count) override
    {
        bool plain = count == 0;
        switch (state_) {
        case kBeforeAnswer:
            expect(plain && std::strcmp(name, "answer") == 0, kBeforeColumns, name);
            break;
        case kBeforeColumns:
            expect(plain && std::strcmp(name, "columns") == 0, kInColumns, name);
            break;
        case kInColumns:
            expect(plain && std::strcmp(name, "name") == 0, kInName, name);
            // text() appends, so the name must start empty or it would continue the previous one.
            name_.clear();
            break;
        case kInAnswer:
            expect(std::strcmp(name, "r") == 0, kInRow, name);
            // After a failed expect() the attributes belong to some other element and must not be
            // read as cells.
            if (!failed())
                readRow(attributes, static_cast<std::size_t>(count));
            break;
        default:
            fail(std::string("unexpected element <") + name + ">");
            break;
        }
    }

    // No name is needed: the parser has already matched the tags, so the state tells which element
    // ends. An answer element that closes before any columns element ends up in the default
    // branch.
    void endElement() override
    {
        switch (state_) {
        case kInName:
            names_.push_back(name_);
            state_ = kInColumns;
            break;
        case kInColumns:
            state_ = kInAnswer;
            // Runs once, before the first row, with names_ complete.
            columnsKnown();
            break;
        case kInRow:
            state_ = kInAnswer;
            // Raised after the row, so inside row() it is the zero-based index of the current row;
            // messages add 1.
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

    void text(const char *data, std::size_t length) override
    {
        // A name may arrive in several pieces, hence the append. Elsewhere white space, such as
        // the line breaks between rows, is ignored.
        if (state_ == kInName)
            name_.append(data, length);
        else if (!isXmlSpace(data, length))
            fail("text outside a column name");
    }

    bool complete() const { return state_ == kAfterAnswer; }

protected:
    virtual void columnsKnown() {}
    /* One row: `count` cells, in order, each checked to be the next column. */
    virtual void row(const XmlAttribute *cells, std::size_t count) = 0;

    /* The value of a cell, decoded from hexadecimal when `hex`; false when it is not. */
    static bool cellValue(const XmlAttribute &cell, bool hex, std::string &value)
    {
        value.assign(cell.value, cell.length);
        return !hex || decodeHex(value);
    }

    std::vector<std::string> names_;
    std::vector<bool> hex_; /* of the current row's cells */
    std::size_t row_ = 0;

private:
    enum State { kBeforeAnswer, kBeforeColumns, kInColumns, kInName, kInAnswer, kInRow,
                 kAfterAnswer };

    // Position i must hold cell number i + 1: c1 x2 c3 passes, while c1 c3 and c2 c1 fail. row()
    // can therefore use the position as the column index. hex_ is complete before row() is called
    // and describes this row alone.
    void readRow(const XmlAttribute *cells, std::size_t count)
    {
        hex_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            bool hex = false;
            if (cellNumber(cells[i].name, hex) != i + 1) {
                fail(std::string("unexpected cell ") + cells[i].name + " in row " +
                     std::to_string(row_ + 1));
                return;
            }
            hex_[i] = hex;
        }
        row(cells, count);
    }

    void expect(bool ok, State next, const char *name)
    {
        if (ok)
            state_ = next;
        else
            fail(std::string("unexpected element <") + name + "> or attributes");
    }

    State state_ = kBeforeAnswer;
    std::string name_;
};

/* Collects every cell into a growing value array of malloc'ed texts. */
class ArrayReader : public AnswerReader {
public:
    explicit ArrayReader(std::size_t columns) : columns_(columns) {}
    // Frees whatever take() has not handed over, so a failed parse leaves nothing allocated.
    ~ArrayReader() override { release(); }

    int status() const { return status_; }
    /* A well-formed answer of another shape than asked: the reason, or empty. */
    const std::string &mismatch() const { return mismatch_; }

    /* Hands the array over (null when there are no rows). */
    char **take(int &rows)
    {
        // The cast loses nothing, because row() keeps rows times columns within an int.
        rows = static_cast<int>(row_);
        char **values = cells_;
        // Gives the unused tail back. When realloc cannot shrink the block, the old one is still
        // valid and is handed over as it is.
        if (values && filled_ > 0 && filled_ < capacity_) {
            if (char **shrunk = static_cast<char **>(std::realloc(values, filled_ * sizeof *values)))
                values = shrunk;
        }
        if (filled_ == 0) {
            std::free(values);
            values = nullptr;
        }
        // The caller owns the array now; without this the destructor would free it a second time.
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

    void row(const XmlAttribute *cells, std::size_t count) override
    {
        if (!mismatch_.empty())
            return;
        if (count != columns_) {
            mismatch("row " + std::to_string(row_ + 1) + " has " + std::to_string(count) +
                     " cells, " + std::to_string(columns_) + " were asked for");
            return;
        }
        // Keeps *rows x columns within an int for the caller. With 2 columns, 1073741823 rows pass
        // and the next one is refused.
        if (row_ + 1 > static_cast<std::size_t>(INT_MAX) / columns_) {
            noMemory();
            return;
        }
        if (filled_ + count > capacity_ && !grow(filled_ + count))
            return;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t length = cells[i].length;
            if (hex_[i]) {
                if (!cellValue(cells[i], true, hexValue_)) {
                    fail("a hexadecimal cell is not hexadecimal");
                    return;
                }
            }
            const char *data = hex_[i] ? hexValue_.data() : cells[i].value;
            length = hex_[i] ? hexValue_.size() : length;
            // The array carries no lengths, so each text gets a terminating zero. An empty cell
            // becomes an empty text, not a null pointer.
            char *text = static_cast<char *>(std::malloc(length + 1));
            if (!text) {
                noMemory();
                return;
            }
            std::memcpy(text, data, length);
            text[length] = '\0';
            // Counted cell by cell, so that when a later cell of the same row fails, release()
            // frees exactly the texts made so far.
            cells_[filled_++] = text;
        }
    }

private:
    // Capacity is counted in cells, starts at 64 rows and doubles. With 3 columns it starts at
    // 192; row 65 needs 195 and brings it to 384. cells_ changes only on success, so after a
    // failed realloc the old array can still be released.
    bool grow(std::size_t needed)
    {
        std::size_t capacity = capacity_ ? capacity_ : columns_ * 64;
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
        // The status has to be set before fail(), which makes failed() true. A failure that came
        // earlier keeps its own status.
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
    std::string hexValue_;
    std::string mismatch_;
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
        // The search stops at the first match, so of two columns with the same name the first
        // counts. Without a match index_ stays -1 and found() stays false.
        for (std::size_t i = 0; i < names_.size() && index_ < 0; ++i)
            if (names_[i] == element_)
                index_ = static_cast<long>(i);
    }

    void row(const XmlAttribute *cells, std::size_t count) override
    {
        // index_ is below names_.size(), so this check also guarantees that cells[i] below exists.
        if (count != names_.size()) {
            fail("row " + std::to_string(row_ + 1) + " does not have one cell per column");
            return;
        }
        // Later rows are still checked for their shape, but their values are not decoded or kept.
        if (row_ == 0 && index_ >= 0) {
            std::size_t i = static_cast<std::size_t>(index_);
            if (!cellValue(cells[i], hex_[i], value_))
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
class ChildReader : public SaxHandler {
public:
    explicit ChildReader(const char *child) : child_(child) {}

    void startElement(const char *name, const XmlAttribute *, int) override
    {
        // The wrapper v is depth 1 and top-level elements are depth 2. In <v>ip<NM>hostA</NM></v>
        // the text "ip" is dropped and NM yields "hostA"; an NM nested one level deeper would not
        // match.
        ++depth_;
        if (depth_ == 2 && !found_ && !inChild_ && std::strcmp(name, child_) == 0)
            inChild_ = true;
    }

    void endElement() override
    {
        if (depth_ == 2 && inChild_) {
            inChild_ = false;
            // Keeps later siblings of the same name out, and tells an empty child from an absent
            // one.
            found_ = true;
        }
        --depth_;
    }

    void text(const char *data, std::size_t length) override
    {
        // Text of elements nested in the child is included: <NM>a<b>c</b></NM> gives "ac".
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

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

} // namespace

int parseAnswerIntoArray(std::string_view answer, int columns, int *rows, char ***values,
                         std::string *error)
{
    // The outputs are cleared before the arguments are checked, so even a refused call leaves
    // those it was given defined.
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
        // failed() means that the reader itself refused, and its status tells lack of memory from
        // a malformed answer. A syntax error found by the parser has no such status.
        return reader.failed() ? reader.status() : kAnswerMalformed;
    }
    if (!reader.mismatch().empty()) {
        setError(error, reader.mismatch());
        return kAnswerMismatch;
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

    // A document needs a single root element, so the wrapper lets plain text or several top-level
    // elements parse as its content. The 7 extra bytes are the two tags, 3 and 4 long.
    std::string markup;
    markup.reserve(reader.value().size() + 7);
    markup.append("<v>").append(reader.value()).append("</v>");
    ChildReader children(child);
    // A failed parse is a normal outcome here, so its reason is dropped and the caller's error
    // text stays untouched.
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
