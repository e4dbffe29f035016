/*
 * Builds the text of an answer: a head with the column names, one line per row, and an end.
 * AnswerWriter reserves the largest size a row can take before writeRow fills it, so the writing
 * needs no bounds checks. OrderedAnswerBuilder keeps the written rows in one ByteBuffer and their
 * sort keys, the values of the first column, in another, with RowRef offsets tying them together.
 * Rows go in through addRow; finish then copies them out and sorts only when they did not arrive
 * in order.
 */
#include "platform/host/hub/hubanswer.h"

#include "platform/host/hub/hubkeyorder.h"
#include "platform/host/hub/hubxml.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace hub {

// Makes sure n bytes are free after the current end and returns where they start; the end moves
// only when the caller passes it to setEnd. With 65000 of 65536 bytes used, a request for 1000
// doubles the block to 131072. Growing may move the block, so earlier pointers into it become
// invalid. If realloc fails, data_ still holds the old block.
char *ByteBuffer::room(std::size_t n)
{
    if (capacity_ - size_ < n) {
        std::size_t capacity = capacity_ ? capacity_ : std::size_t{1} << 16;
        while (capacity - size_ < n)
            capacity *= 2;
        char *data = static_cast<char *>(std::realloc(data_, capacity));
        if (!data)
            throw std::bad_alloc();
        data_ = data;
        capacity_ = capacity;
    }
    return data_ + size_;
}

AnswerWriter::AnswerWriter(const char *const *columnNames, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        names_.emplace_back(columnNames[i]);
}

// Names are written as they are, without escaping, so they must contain no markup characters.
void AnswerWriter::appendHead(std::string &out) const
{
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<answer>\n<columns>");
    for (const std::string &name : names_)
        out.append("<name>").append(name).append("</name>");
    out.append("</columns>\n");
}

namespace {

constexpr char kRowStart[] = "<r>";
constexpr char kRowEnd[] = "</r>\n";
constexpr char kHexRowStart[] = "<h>";
constexpr char kHexRowEnd[] = "</h>\n";
// 3 + 5 = 8 bytes without the terminating zeros; the h tags have the same lengths, so one figure
// serves both kinds of row.
constexpr std::size_t kTagLength = sizeof kRowStart - 1 + sizeof kRowEnd - 1;

} // namespace

std::size_t AnswerWriter::rowBudget(const std::size_t *lengths) const
{
    /* Escaped text takes the most room; a hexadecimal row never takes more. */
    static_assert(kMaxEscapedPerByte >= 2, "a hexadecimal row fits the budget of a plain one");
    // One byte per column covers the tabs, with one to spare. For two values of 5 and 3 bytes, a
    // hexadecimal row takes 8 + 1 + 16 = 25 bytes, and the budget is at least 8 + 2 + 16 = 26.
    std::size_t budget = kTagLength + names_.size();
    for (std::size_t i = 0; i < names_.size(); ++i)
        budget += lengths[i] * kMaxEscapedPerByte;
    return budget;
}

char *AnswerWriter::writeRow(char *out, const unsigned char *const *values,
                             const std::size_t *lengths) const
{
    static const char kDigits[] = "0123456789abcdef";
    char *const start = out;
    std::memcpy(out, kRowStart, sizeof kRowStart - 1);
    out += sizeof kRowStart - 1;
    // A null from writeEscaped ends the loop and leads to the hexadecimal form below.
    for (std::size_t i = 0; i < names_.size() && out; ++i) {
        if (i > 0)
            *out++ = '\t';
        out = writeEscaped(out, values[i], lengths[i]);
    }
    if (out) {
        std::memcpy(out, kRowEnd, sizeof kRowEnd - 1);
        return out + sizeof kRowEnd - 1;
    }

    /* A value that character data cannot carry: the whole row in hexadecimal instead. */
    out = start;
    // Starts again at the row's first byte, overwriting what the plain attempt left there.
    std::memcpy(out, kHexRowStart, sizeof kHexRowStart - 1);
    out += sizeof kHexRowStart - 1;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (i > 0)
            *out++ = '\t';
        for (std::size_t b = 0; b < lengths[i]; ++b) {
            *out++ = kDigits[values[i][b] >> 4];
            *out++ = kDigits[values[i][b] & 0x0F];
        }
    }
    std::memcpy(out, kHexRowEnd, sizeof kHexRowEnd - 1);
    return out + sizeof kHexRowEnd - 1;
}

void AnswerWriter::appendRow(std::string &out, const unsigned char *const *values,
                             const std::size_t *lengths) const
{
    std::size_t start = out.size();
    // Grows the string to the worst case first; the second resize cuts it back to what was
    // written.
    out.resize(start + rowBudget(lengths));
    char *end = writeRow(&out[start], values, lengths);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

void AnswerWriter::appendRow(ByteBuffer &out, const unsigned char *const *values,
                             const std::size_t *lengths) const
{
    out.setEnd(writeRow(out.room(rowBudget(lengths)), values, lengths));
}

OrderedAnswerBuilder::OrderedAnswerBuilder(const char *const *columnNames, std::size_t count)
    : writer_(columnNames, count)
{
    writer_.appendHead(head_);
}

void OrderedAnswerBuilder::addRow(const unsigned char *const *values, const std::size_t *lengths)
{
    // finish() numbers the rows with 32-bit indices.
    if (rows_.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many rows for one answer");
    // Offsets are stored rather than pointers, because both buffers can move as they grow. The
    // row's length is filled in once it has been written.
    RowRef row{keys_.size(), lengths[0], text_.size(), 0};
    char *keyEnd = keys_.room(lengths[0]);
    // For an empty key the pointers may be null, which memcpy does not allow even for zero bytes.
    if (lengths[0])
        std::memcpy(keyEnd, values[0], lengths[0]);
    keys_.setEnd(keyEnd + lengths[0]);
    // Comparing with the previous row is enough while all earlier ones are in order. Equal keys
    // count as ordered, and once the flag is false it stays false.
    if (ordered_ && !rows_.empty())
        ordered_ = key(rows_.back()) <= key(row);
    writer_.appendRow(text_, values, lengths);
    row.rowLength = text_.size() - row.rowOffset;
    rows_.push_back(row);
}

void OrderedAnswerBuilder::finish(std::string &answer)
{
    std::vector<std::uint32_t> order;
    if (!ordered_) {
        /* Rows arrive by rowid, so their arrival order breaks ties in insertion order. */
        std::vector<std::string_view> keys;
        keys.reserve(rows_.size());
        for (const RowRef &row : rows_)
            keys.push_back(key(row));
        order = orderByKey(keys);
    }
    answer.clear();
    answer.reserve(head_.size() + text_.size() + 16);
    answer.append(head_);
    // Rows that arrived in order already lie in text_ as they should, so one copy takes them all.
    if (ordered_)
        answer.append(text_.data(), text_.size());
    else
        for (std::uint32_t index : order)
            answer.append(text_.data() + rows_[index].rowOffset, rows_[index].rowLength);
    AnswerWriter::appendEnd(answer);
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<RowRef>().swap(rows_);
}

} // namespace hub
