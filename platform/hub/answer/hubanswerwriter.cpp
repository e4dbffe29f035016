#include "platform/hub/answer/hubanswer.h"

#include "platform/hub/answer/hubanswerformat.h"
#include "platform/hub/core/hubwire.h"

#include <cstring>

namespace hub
{

namespace
{

char *putPiece(char *out, std::string_view piece)
{
    out = putVarint(out, piece.size());
    if (!piece.empty())
        std::memcpy(out, piece.data(), piece.size());
    return out + piece.size();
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
    std::size_t size = answer::kMagicLength + 2 * kMaxVarintBytes;
    for (const std::string &name : names_)
        size += kMaxVarintBytes + name.size();
    char *out = out_.room(size);
    std::memcpy(out, answer::kMagic, answer::kMagicLength);
    out = putVarint(out + answer::kMagicLength, names_.size());
    for (const std::string &name : names_)
        out = putPiece(out, name);
    out = putVarint(out, hint.rows == RowsHint::kUnknown ? 0 : hint.rows + 1);
    out_.setEnd(out);
    begun_ = true;
    if (!chunks_ && hint.rows != RowsHint::kUnknown) {
        /* The whole answer in one block spares it the copies of growing: each row takes its
         * marker, a length byte per short cell and its bytes. */
        const std::size_t perRow = 1 + names_.size();
        out_.reserve(out_.size() + hint.rows * perRow + hint.valueBytes + hint.valueBytes / 64 +
                     answer::kMaxTrailerBytes + 64);
    }
    return hx::Status();
}

hx::Status AnswerWriter::row(const std::string_view *values)
{
    std::size_t budget = 1 + names_.size() * kMaxVarintBytes;
    for (std::size_t c = 0; c < names_.size(); ++c)
        budget += values[c].size();
    char *out = out_.room(budget);
    *out++ = answer::kRowMarker;
    for (std::size_t c = 0; c < names_.size(); ++c)
        out = putPiece(out, values[c]);
    out_.setEnd(out);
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
    const std::string &message = outcome.message();
    char *out = out_.room(answer::kMaxTrailerBytes + message.size());
    *out++ = answer::kTrailerMarker;
    out = putVarint(out, static_cast<std::uint32_t>(outcome.code()));
    out = putVarint(out, rows_);
    out = putPiece(out, outcome.ok() ? std::string_view() : std::string_view(message));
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
