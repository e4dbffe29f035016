#include "platform/hub/answer/hubanswer.h"

#include "platform/hub/core/hubxmltext.h"

#include <cstring>

namespace hub
{

namespace
{

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<answer";
constexpr char kRowStart[] = "<r>";
constexpr char kRowEnd[] = "</r>\n";
constexpr char kHexRowStart[] = "<h>";
constexpr char kHexRowEnd[] = "</h>\n";
constexpr std::size_t kTagLength = sizeof kRowStart - 1 + sizeof kRowEnd - 1;

char *copy(char *out, const char *text, std::size_t length)
{
    std::memcpy(out, text, length);
    return out + length;
}

const unsigned char *bytes(std::string_view value)
{
    return reinterpret_cast<const unsigned char *>(value.data());
}

} // namespace

AnswerWriter::AnswerWriter(const char *const *columnNames, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        names_.emplace_back(columnNames[i]);
}

void AnswerWriter::writeHead(ByteBuffer &out, std::size_t rows) const
{
    out.append(kDeclaration);
    if (rows != RowsHint::kUnknown)
        out.append(" rows=\"" + std::to_string(rows) + "\"");
    out.append(">\n<columns>");
    for (const std::string &name : names_) {
        out.append("<name>");
        out.append(name);
        out.append("</name>");
    }
    out.append("</columns>\n");
}

std::size_t AnswerWriter::rowsSize(std::size_t rows, std::size_t valueBytes) const
{
    /* Every row holds its tags and a tab between each two values. */
    return rows * (kTagLength + names_.size()) + valueBytes;
}

std::size_t AnswerWriter::rowBudget(const std::string_view *values) const
{
    /* Escaped text takes the most room; a hexadecimal row never takes more. */
    static_assert(kMaxEscapedPerByte >= 2, "a hexadecimal row fits the budget of a plain one");
    std::size_t budget = kTagLength + names_.size();
    for (std::size_t i = 0; i < names_.size(); ++i)
        budget += values[i].size() * kMaxEscapedPerByte;
    return budget;
}

void AnswerWriter::writeRow(ByteBuffer &buffer, const std::string_view *values) const
{
    static const char kDigits[] = "0123456789abcdef";
    char *const start = buffer.room(rowBudget(values));
    char *out = copy(start, kRowStart, sizeof kRowStart - 1);
    for (std::size_t i = 0; i < names_.size() && out; ++i) {
        if (i > 0)
            *out++ = '\t';
        out = writeEscaped(out, bytes(values[i]), values[i].size());
    }
    if (out) {
        buffer.setEnd(copy(out, kRowEnd, sizeof kRowEnd - 1));
        return;
    }

    /* A value that character data cannot carry: the whole row in hexadecimal instead. */
    out = copy(start, kHexRowStart, sizeof kHexRowStart - 1);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (i > 0)
            *out++ = '\t';
        for (unsigned char byte : values[i]) {
            *out++ = kDigits[byte >> 4];
            *out++ = kDigits[byte & 0x0F];
        }
    }
    buffer.setEnd(copy(out, kHexRowEnd, sizeof kHexRowEnd - 1));
}

AnswerSink::AnswerSink(const char *const *columnNames, std::size_t count, ByteBuffer &out)
    : writer_(columnNames, count), out_(out)
{
}

hx::Status AnswerSink::begin(const RowsHint &hint)
{
    writer_.writeHead(out_, hint.rows);
    if (hint.rows != RowsHint::kUnknown) {
        /* Room for the whole answer at once spares it the copies of growing. The margin is for
         * escaped values, and for the room a row asks for before it is written: up to
         * kMaxEscapedPerByte times its size, which the last rows would otherwise lack. */
        const std::size_t averageRow = hint.rows ? hint.valueBytes / hint.rows : 0;
        const std::size_t margin = hint.valueBytes / 8 + kMaxEscapedPerByte * averageRow + 64;
        out_.reserve(out_.size() + writer_.rowsSize(hint.rows, hint.valueBytes) + margin);
    }
    return hx::Status();
}

hx::Status AnswerSink::row(const std::string_view *values)
{
    writer_.writeRow(out_, values);
    return hx::Status();
}

} // namespace hub
