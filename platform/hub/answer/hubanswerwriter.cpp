#include "platform/hub/answer/hubanswer.h"

#include "platform/hub/answer/hubanswerformat.h"
#include "platform/hub/answer/hubanswerscan.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace hub
{

namespace
{

using answer::kCellSeparator;
using answer::kLineEnd;

char *putNumber(char *out, std::uint64_t value)
{
    return std::to_chars(out, out + answer::kMaxNumberBytes, value).ptr;
}

/* The bytes that `value` takes in the answer, escaped. `text` is what of it the answer
 * holds: up to its first NUL; `plain` tells whether it is written as it is. */
std::size_t measure(std::string_view value, std::string_view &text, bool &plain)
{
    plain = true;
    std::size_t extra = 0;
    std::size_t at = answer::firstToEscape(value.data(), value.size());
    while (at < value.size()) {
        const unsigned char c = static_cast<unsigned char>(value[at]);
        if (c == '\0') {
            value = value.substr(0, at);
            break;
        }
        plain = false;
        extra += c == '\\' || c == '\n' || c == '\t' || c == '\r' ? 1 : 3;
        ++at;
        at += answer::firstToEscape(value.data() + at, value.size() - at);
    }
    text = value;
    return value.size() + extra;
}

char *putEscaped(char *out, std::string_view value)
{
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char byte : value) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (!answer::isEscaped(c)) {
            *out++ = byte;
            continue;
        }
        *out++ = answer::kEscape;
        switch (c) {
        case '\\': *out++ = '\\'; break;
        case '\n': *out++ = 'n'; break;
        case '\t': *out++ = 't'; break;
        case '\r': *out++ = 'r'; break;
        default:
            *out++ = 'x';
            *out++ = kHex[c >> 4];
            *out++ = kHex[c & 0x0F];
        }
    }
    return out;
}

/* Writes the values of one line of the answer, each escaped, a tab between two and the line
 * end after the last. */
void putLine(ByteBuffer &buffer, const std::string_view *values, std::size_t count)
{
    /* The values as texts, and whether any needs escaping; most lines need none. */
    constexpr std::size_t kOnStack = 16;
    std::string_view onStack[kOnStack];
    std::vector<std::string_view> onHeap;
    std::string_view *texts = onStack;
    if (count > kOnStack) {
        onHeap.resize(count);
        texts = onHeap.data();
    }
    std::size_t size = count > 0 ? count : 1;
    bool allPlain = true;
    for (std::size_t c = 0; c < count; ++c) {
        bool plain = true;
        size += measure(values[c], texts[c], plain);
        allPlain = allPlain && plain;
    }
    char *out = buffer.room(size);
    for (std::size_t c = 0; c < count; ++c) {
        if (c > 0)
            *out++ = kCellSeparator;
        const std::string_view text = texts[c];
        if (allPlain) {
            if (!text.empty())
                std::memcpy(out, text.data(), text.size());
            out += text.size();
        } else {
            out = putEscaped(out, text);
        }
    }
    *out++ = kLineEnd;
    buffer.setEnd(out);
}

} // namespace

AnswerWriter::AnswerWriter(const char *const *columnNames, std::size_t count, ByteBuffer &buffer,
                           AnswerChunks *chunks, std::size_t chunkBytes)
    : out_(buffer), chunks_(chunks), chunkBytes_(chunkBytes)
{
    for (std::size_t i = 0; i < count; ++i)
        names_.emplace_back(columnNames[i]);
}

hx::Status AnswerWriter::begin(const RowsHint &hint)
{
    char *out = out_.room(answer::kMagicLength + 3 + 2 * answer::kMaxNumberBytes);
    std::memcpy(out, answer::kMagic, answer::kMagicLength);
    out += answer::kMagicLength;
    *out++ = kCellSeparator;
    out = putNumber(out, names_.size());
    *out++ = kCellSeparator;
    out = putNumber(out, hint.rows == RowsHint::kUnknown ? 0 : hint.rows + 1);
    *out++ = kLineEnd;
    out_.setEnd(out);
    if (!names_.empty()) {
        std::vector<std::string_view> names(names_.begin(), names_.end());
        putLine(out_, names.data(), names.size());
    }
    begun_ = true;
    if (!chunks_ && hint.rows != RowsHint::kUnknown) {
        /* The whole answer in one block spares it the copies of growing: each row takes its
         * bytes and a separator or line end per cell, and a few values an escape. */
        out_.reserve(out_.size() + hint.rows * names_.size() + hint.valueBytes +
                     hint.valueBytes / 64 + answer::kMaxTrailerBytes + 64);
    }
    return hx::Status();
}

hx::Status AnswerWriter::row(const std::string_view *values)
{
    putLine(out_, values, names_.size());
    ++rows_;
    return chunks_ ? flushIfFull() : hx::Status();
}

hx::Status AnswerWriter::flushIfFull()
{
    if (out_.size() < chunkBytes_)
        return hx::Status();
    if (hx::Status status = handOn(); !status.ok())
        return status;
    /* The buffer given back may be new: room for a whole chunk at once spares it the copies
     * of growing to one, chunk after chunk, until the buffers handed on come round. A row
     * longer than the slack grows it as before. */
    out_.reserve(chunkBytes_ + kChunkSlackBytes);
    return hx::Status();
}

hx::Status AnswerWriter::end(const hx::Status &outcome)
{
    if (!begun_)
        (void)begin(RowsHint{});
    std::string_view message;
    bool plain = true;
    const std::size_t messageBytes =
        outcome.ok() ? 0 : measure(std::string_view(outcome.message()), message, plain);
    char *out = out_.room(answer::kMaxTrailerBytes + messageBytes);
    std::memcpy(out, answer::kTrailerMark, answer::kTrailerMarkLength);
    out += answer::kTrailerMarkLength;
    *out++ = kCellSeparator;
    out = putNumber(out, static_cast<std::uint32_t>(outcome.code()));
    *out++ = kCellSeparator;
    out = putNumber(out, rows_);
    *out++ = kCellSeparator;
    out = putEscaped(out, message);
    *out++ = kLineEnd;
    out_.setEnd(out);
    if (!chunks_)
        return hx::Status();
    return handOn();
}

hx::Status AnswerWriter::handOn()
{
    const auto start = std::chrono::steady_clock::now();
    hx::Status status = chunks_->take(out_);
    waited_ += std::chrono::steady_clock::now() - start;
    return status;
}

} // namespace hub
