#include "platform/host/hub/hubanswer.h"

#include "platform/host/hub/hubxml.h"

#include <algorithm>
#include <cstring>
#include <new>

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

AnswerWriter::AnswerWriter(const char *const *columnNames, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        names_.emplace_back(columnNames[i]);
        textPrefixes_.push_back(" c" + std::to_string(i + 1) + "=\"");
        hexPrefixes_.push_back(" x" + std::to_string(i + 1) + "=\"");
    }
}

void AnswerWriter::appendHead(std::string &out) const
{
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<answer>\n<columns>");
    for (const std::string &name : names_)
        out.append("<name>").append(name).append("</name>");
    out.append("</columns>\n");
}

std::size_t AnswerWriter::rowBudget(const std::size_t *lengths) const
{
    std::size_t budget = sizeof "<r/>\n";
    for (std::size_t i = 0; i < names_.size(); ++i)
        budget += hexPrefixes_[i].size() + 1 + lengths[i] * kMaxEscapedPerByte;
    return budget;
}

char *AnswerWriter::writeRow(char *out, const unsigned char *const *values,
                             const std::size_t *lengths) const
{
    static const char kDigits[] = "0123456789abcdef";
    *out++ = '<';
    *out++ = 'r';
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string &prefix = textPrefixes_[i];
        std::memcpy(out, prefix.data(), prefix.size());
        char *end = writeEscaped(out + prefix.size(), values[i], lengths[i], true);
        if (!end) {
            /* Not XML text: carry the bytes in hexadecimal instead. */
            const std::string &hexPrefix = hexPrefixes_[i];
            std::memcpy(out, hexPrefix.data(), hexPrefix.size());
            end = out + hexPrefix.size();
            for (std::size_t b = 0; b < lengths[i]; ++b) {
                *end++ = kDigits[values[i][b] >> 4];
                *end++ = kDigits[values[i][b] & 0x0F];
            }
        }
        out = end;
        *out++ = '"';
    }
    std::memcpy(out, "/>\n", 3);
    return out + 3;
}

void AnswerWriter::appendRow(std::string &out, const unsigned char *const *values,
                             const std::size_t *lengths) const
{
    std::size_t start = out.size();
    out.resize(start + rowBudget(lengths));
    char *end = writeRow(&out[start], values, lengths);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

void AnswerWriter::appendRow(ByteBuffer &out, const unsigned char *const *values,
                             const std::size_t *lengths) const
{
    out.setEnd(writeRow(out.room(rowBudget(lengths)), values, lengths));
}

namespace {

std::uint64_t bigEndianPrefix(const unsigned char *key, std::size_t length)
{
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < length ? key[i] : 0u);
    return prefix;
}

} // namespace

OrderedAnswerBuilder::OrderedAnswerBuilder(const char *const *columnNames, std::size_t count)
    : writer_(columnNames, count)
{
    writer_.appendHead(head_);
}

void OrderedAnswerBuilder::addRow(const unsigned char *const *values, const std::size_t *lengths)
{
    RowRef row{bigEndianPrefix(values[0], lengths[0]), keys_.size(), lengths[0], text_.size(), 0};
    char *keyEnd = keys_.room(lengths[0]);
    if (lengths[0])
        std::memcpy(keyEnd, values[0], lengths[0]);
    keys_.setEnd(keyEnd + lengths[0]);
    if (ordered_ && !rows_.empty()) {
        const RowRef &last = rows_.back();
        ordered_ = last.keyPrefix < row.keyPrefix ||
                   (last.keyPrefix == row.keyPrefix && key(last) <= key(row));
    }
    writer_.appendRow(text_, values, lengths);
    row.rowLength = text_.size() - row.rowOffset;
    rows_.push_back(row);
}

void OrderedAnswerBuilder::finish(std::string &answer)
{
    if (!ordered_) {
        /* Rows arrive by rowid, so their offsets break ties in insertion order. */
        std::sort(rows_.begin(), rows_.end(), [this](const RowRef &a, const RowRef &b) {
            if (a.keyPrefix != b.keyPrefix)
                return a.keyPrefix < b.keyPrefix;
            int order = key(a).compare(key(b));
            return order != 0 ? order < 0 : a.rowOffset < b.rowOffset;
        });
    }
    answer.clear();
    answer.reserve(head_.size() + text_.size() + 16);
    answer.append(head_);
    if (ordered_)
        answer.append(text_.data(), text_.size());
    else
        for (const RowRef &row : rows_)
            answer.append(text_.data() + row.rowOffset, row.rowLength);
    AnswerWriter::appendEnd(answer);
    std::vector<RowRef>().swap(rows_);
}

} // namespace hub
