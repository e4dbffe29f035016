#include "platform/hub/answer/hubanswer.h"

#include "platform/hub/order/hubkeyorder.h"
#include "platform/hub/core/hubxml.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace hub {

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

BlockBuffer::~BlockBuffer()
{
    for (char *block : blocks_)
        std::free(block);
}

char *BlockBuffer::room(std::size_t n)
{
    if (static_cast<std::size_t>(limit_ - at_) < n) {
        const std::size_t size = n > nextBlock_ ? n : nextBlock_;
        blocks_.push_back(nullptr); /* first, so that a failure here leaks no block */
        char *block = static_cast<char *>(std::malloc(size));
        if (!block) {
            blocks_.pop_back();
            throw std::bad_alloc();
        }
        blocks_.back() = block;
        at_ = block;
        limit_ = block + size;
        if (nextBlock_ < kLargestBlock)
            nextBlock_ *= 2;
    }
    return at_;
}

std::string_view BlockBuffer::keep(char *end)
{
    const std::string_view piece(at_, static_cast<std::size_t>(end - at_));
    size_ += piece.size();
    at_ = end;
    return piece;
}

AnswerWriter::AnswerWriter(const char *const *columnNames, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        names_.emplace_back(columnNames[i]);
}

void AnswerWriter::appendHead(std::string &out, std::size_t rows) const
{
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<answer");
    if (rows != kRowsUnknown)
        out.append(" rows=\"").append(std::to_string(rows)).append("\"");
    out.append(">\n<columns>");
    for (const std::string &name : names_)
        out.append("<name>").append(name).append("</name>");
    out.append("</columns>\n");
}

namespace {

constexpr char kRowStart[] = "<r>";
constexpr char kRowEnd[] = "</r>\n";
constexpr char kHexRowStart[] = "<h>";
constexpr char kHexRowEnd[] = "</h>\n";
constexpr std::size_t kTagLength = sizeof kRowStart - 1 + sizeof kRowEnd - 1;

} // namespace

std::size_t AnswerWriter::rowBudget(const std::size_t *lengths) const
{
    /* Escaped text takes the most room; a hexadecimal row never takes more. */
    static_assert(kMaxEscapedPerByte >= 2, "a hexadecimal row fits the budget of a plain one");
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
    out.resize(start + rowBudget(lengths));
    char *end = writeRow(&out[start], values, lengths);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string_view AnswerWriter::appendRow(BlockBuffer &out, const unsigned char *const *values,
                                         const std::size_t *lengths) const
{
    return out.keep(writeRow(out.room(rowBudget(lengths)), values, lengths));
}

OrderedAnswerBuilder::OrderedAnswerBuilder(const char *const *columnNames, std::size_t count)
    : writer_(columnNames, count)
{
}

void OrderedAnswerBuilder::addRow(const unsigned char *const *values, const std::size_t *lengths)
{
    if (rows_.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
        throw std::length_error("too many rows for one answer");
    const std::size_t keyStart = keys_.size();
    char *keyEnd = keys_.room(lengths[0]);
    if (lengths[0])
        std::memcpy(keyEnd, values[0], lengths[0]);
    keys_.setEnd(keyEnd + lengths[0]);
    if (ordered_ && !keyStarts_.empty()) {
        const std::string_view last(keys_.data() + keyStarts_.back(), keyStart - keyStarts_.back());
        ordered_ = last <= std::string_view(keys_.data() + keyStart, lengths[0]);
    }
    rows_.push_back(writer_.appendRow(text_, values, lengths));
    keyStarts_.push_back(keyStart);
}

void OrderedAnswerBuilder::finish(std::string &answer)
{
    std::vector<std::uint32_t> order;
    if (!ordered_) {
        /* Rows arrive by rowid, so their arrival order breaks ties in insertion order. */
        keyStarts_.push_back(keys_.size());
        order = orderByKey(KeyList{std::string_view(keys_.data(), keys_.size()), keyStarts_});
    }
    std::vector<std::size_t>().swap(keyStarts_);
    answer.clear();
    writer_.appendHead(answer, rows_.size());
    answer.reserve(answer.size() + text_.size() + 16);
    if (ordered_)
        for (std::string_view row : rows_)
            answer.append(row);
    else
        for (std::uint32_t index : order)
            answer.append(rows_[index]);
    AnswerWriter::appendEnd(answer);
    std::vector<std::string_view>().swap(rows_);
}

} // namespace hub
