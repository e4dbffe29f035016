/*
 * Reads an answer as a chain of parts: part_ names the one due next, and readParts() takes whole
 * parts from the bytes at hand, passing names, rows and cells on to an AnswerParts. read() keeps
 * the start of an unfinished part in tail_ and joins it with the bytes that follow. Rows and cells
 * are passed on before the end of the answer has been seen, so what was collected counts only once
 * finish() returns ok.
 */
#include "platform/hub/answer/hubanswerread.h"

#include "platform/hub/answer/hubanswerformat.h"

#include <algorithm>

namespace hub::answer
{

namespace
{

enum class Step { Done, More, Broken };

/* A varint at the start of `bytes`, read as WireReader reads one: More when the bytes end
 * inside it, Broken past 64 bits. */
Step varintAt(std::string_view bytes, std::uint64_t &value, std::size_t &size)
{
    // Seven bits come from each byte, lowest first, and a set high bit means another follows: AC
    // 02 gives 0x2C + (2 << 7) = 300, with size 2.
    value = 0;
    for (std::size_t i = 0; i < kMaxVarintBytes; ++i) {
        if (i == bytes.size())
            return Step::More;
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        // The last byte allowed has room for one more bit, so a larger value, or one whose high
        // bit asks for a further byte, is refused.
        if (i == kMaxVarintBytes - 1 && b > 1)
            return Step::Broken;
        value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        if (b < 0x80) {
            size = i + 1;
            return Step::Done;
        }
    }
    return Step::Broken;
}

/* A piece (a varint length, then that many bytes) at the start of `bytes`; when More, `need`
 * is how many more bytes it takes at least. */
Step pieceAt(std::string_view bytes, std::string_view &piece, std::size_t &size, std::size_t &need)
{
    std::uint64_t length = 0;
    std::size_t lengthBytes = 0;
    const Step step = varintAt(bytes, length, lengthBytes);
    if (step != Step::Done) {
        // The length itself is unfinished, so nothing is known beyond the one byte it must still
        // get.
        need = 1;
        return step;
    }
    const std::size_t after = bytes.size() - lengthBytes;
    // Compared with what is left rather than added to lengthBytes, as a huge length could wrap the
    // sum. A length of 5 with 2 bytes present sets need to 3.
    if (length > after) {
        need = static_cast<std::size_t>(length - after);
        return Step::More;
    }
    piece = bytes.substr(lengthBytes, static_cast<std::size_t>(length));
    size = lengthBytes + piece.size();
    return Step::Done;
}

} // namespace

hx::Status notAnAnswer(const std::string &why)
{
    return hx::Status(kAnswerMalformed, "not a complete answer: " + why);
}

hx::Status queryFailed(const AnswerReader &reader)
{
    return hx::Status(kAnswerMalformed, "the query failed with status " +
                                            std::to_string(reader.queryStatus()) + ": " +
                                            reader.queryMessage());
}

void AnswerReader::stop(const std::string &why)
{
    stopped_ = true;
    outcome_ = notAnAnswer(why);
}

const char *AnswerReader::whyBroken(Part part)
{
    // The comparisons rest on the order in which Part declares its values; a new part must be
    // placed within the right group.
    if (part <= Part::Hint)
        return "no head";
    if (part <= Part::Cell)
        return "cut short in a row";
    return "cut short in its trailer";
}

std::size_t AnswerReader::readParts(std::string_view bytes)
{
    std::size_t at = 0;
    while (!stopped_) {
        const std::string_view rest = bytes.substr(at);
        std::uint64_t value = 0;
        std::string_view piece;
        std::size_t size = 0;
        Step step = Step::Done;
        switch (part_) {
        case Part::Magic:
            if (rest.size() < kMagicLength) {
                need_ = kMagicLength - rest.size();
                return at;
            }
            if (rest.substr(0, kMagicLength) != std::string_view(kMagic, kMagicLength)) {
                stop(whyBroken(Part::Magic));
                return at;
            }
            size = kMagicLength;
            break;
        case Part::Columns:
        case Part::Hint:
        case Part::Status:
        case Part::Rows:
            step = varintAt(rest, value, size);
            need_ = 1;
            break;
        case Part::Name:
        case Part::Cell:
        case Part::Message: step = pieceAt(rest, piece, size, need_); break;
        case Part::Marker:
            if (rest.empty()) {
                need_ = 1;
                return at;
            }
            size = 1;
            break;
        case Part::End:
            if (!rest.empty())
                stop("bytes after its trailer");
            return at;
        }
        // `at` still points to the start of the unfinished part, which is read again from there
        // when more bytes come.
        if (step == Step::More)
            return at;
        if (step == Step::Broken) {
            stop(whyBroken(part_));
            return at;
        }
        at += size;
        consumed_ += size;

        switch (part_) {
        case Part::Magic: part_ = Part::Columns; break;
        case Part::Columns:
            declaredColumns_ = value;
            // With no columns there is no name to wait for, so the hint follows at once.
            part_ = value > 0 ? Part::Name : Part::Hint;
            break;
        case Part::Name:
            names_.emplace_back(piece);
            if (names_.size() == declaredColumns_)
                part_ = Part::Hint;
            break;
        case Part::Hint:
            hasHead_ = true;
            part_ = Part::Marker;
            // The hint is stored as the row count plus one: 6 means 5 rows, and 0 means that the
            // answer does not say.
            parts_.head(names_, value > 0 ? value - 1 : 0, consumed_);
            break;
        case Part::Marker:
            // `rest` was taken before `at` moved on, so its first byte is still the marker.
            if (rest[0] == kRowMarker) {
                parts_.row(++rows_);
                cellsInRow_ = 0;
                // Without columns a row is its marker alone, and the next marker follows directly.
                part_ = names_.empty() ? Part::Marker : Part::Cell;
            } else if (rest[0] == kTrailerMarker) {
                part_ = Part::Status;
            } else {
                stop("a row that is no row");
            }
            break;
        case Part::Cell:
            parts_.cell(piece);
            if (++cellsInRow_ == names_.size())
                part_ = Part::Marker;
            break;
        case Part::Status:
            queryStatus_ = value;
            part_ = Part::Rows;
            break;
        case Part::Rows:
            trailerRows_ = value;
            part_ = Part::Message;
            break;
        case Part::Message:
            queryMessage_.assign(piece);
            part_ = Part::End;
            break;
        case Part::End: break;
        }
    }
    return at;
}

void AnswerReader::read(std::string_view bytes, bool keepRest)
{
    /* The part begun in earlier bytes is completed in the tail, which takes no more of
     * `bytes` than that part needs; the parts after it are read where they are. */
    while (!stopped_ && !tail_.empty() && !bytes.empty()) {
        // need_ is a lower bound and at least 1 here, so each turn makes progress and the tail
        // never takes bytes of the following part.
        const std::size_t take = std::min(need_, bytes.size());
        tail_.append(bytes.data(), take);
        bytes.remove_prefix(take);
        tail_.erase(0, readParts(tail_));
    }
    if (stopped_ || bytes.empty())
        return;
    const std::size_t used = readParts(bytes);
    if (!stopped_ && keepRest)
        tail_.assign(bytes.substr(used));
}

hx::Status AnswerReader::finish(std::string_view lastBytes)
{
    read(lastBytes, false);
    std::string().swap(tail_);
    if (stopped_)
        return outcome_;
    // The checks go from the structure to the values: the status and the row count are judged only
    // when the whole trailer has been read.
    if (part_ != Part::End)
        return notAnAnswer(whyBroken(part_));
    if (queryStatus_ > 0xFFFFFFFFu)
        return notAnAnswer("a status past 32 bits");
    if (trailerRows_ != rows_)
        return notAnAnswer("its trailer counts " + std::to_string(trailerRows_) + " rows, " +
                           std::to_string(rows_) + " came");
    return hx::Status();
}

} // namespace hub::answer
