/*
 * Reading an answer's parts (hubanswer.h) in order, for its parsers: the head, the rows one
 * by one, the trailer. Every read is bounded by the answer's end.
 */
#ifndef PLATFORM_HUB_ANSWER_HUBANSWERREAD_H
#define PLATFORM_HUB_ANSWER_HUBANSWERREAD_H

#include "platform/hub/answer/hubanswerformat.h"
#include "platform/hub/core/hubstatus.h"
#include "platform/hub/core/hubwire.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hub::answer
{

class AnswerReader
{
public:
    explicit AnswerReader(std::string_view answer) : in_(answer) {}

    /* Reads the head. False when the answer does not begin with one. */
    bool readHead();
    std::size_t columns() const { return columns_; }
    const std::vector<std::string_view> &names() const { return names_; }
    /* The rows the head says follow; 0 when it does not say. */
    std::uint64_t rowsHint() const { return rowsHint_; }

    /* After the head, or after a row's cells: true when a row follows (its cells are read
     * next, with cell()), false at the trailer or when the bytes are no answer. */
    bool nextRow()
    {
        const unsigned marker = in_.byte();
        if (marker == static_cast<unsigned char>(kRowMarker)) {
            ++rows_;
            return true;
        }
        sawTrailer_ = marker == static_cast<unsigned char>(kTrailerMarker) && !in_.failed();
        return false;
    }
    /* The next cell of the row. */
    std::string_view cell() { return in_.piece(); }
    /* Skips the cells of the row. */
    void skipRow()
    {
        for (std::size_t c = 0; c < columns_; ++c)
            (void)in_.piece();
    }
    bool failed() const { return in_.failed(); }
    /* The bytes still to read: every row takes at least 1 + columns() of them. */
    std::size_t left() const { return in_.left(); }
    std::uint64_t rowsRead() const { return rows_; }

    /* After nextRow() returned false: ok when a trailer that counts the rows read ends the
     * answer; otherwise kAnswerMalformed saying why. */
    hx::Status readTrailer();
    /* After readTrailer(): the query's outcome that the trailer carries. */
    std::uint64_t queryStatus() const { return status_; }
    std::string_view queryMessage() const { return message_; }
    /* After readTrailer(): kAnswerMalformed unless the query succeeded. */
    hx::Status requireSuccess() const;

private:
    WireReader in_;
    std::size_t columns_ = 0;
    std::vector<std::string_view> names_;
    std::uint64_t rowsHint_ = 0;
    std::uint64_t rows_ = 0;
    bool sawTrailer_ = false;
    std::uint64_t status_ = 0;
    std::string_view message_;
};

/* kAnswerMalformed with "the answer is not complete" and `why`. */
hx::Status notAnAnswer(const std::string &why);

} // namespace hub::answer

#endif
