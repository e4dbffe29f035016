#include "platform/hub/answer/hubanswerread.h"

namespace hub::answer
{

hx::Status notAnAnswer(const std::string &why)
{
    return hx::Status(kAnswerMalformed, "not a complete answer: " + why);
}

bool AnswerReader::readHead()
{
    if (in_.bytes(kMagicLength) != std::string_view(kMagic, kMagicLength))
        return false;
    const std::uint64_t columns = in_.varint();
    /* Every name takes at least its length byte. */
    if (in_.failed() || columns > in_.left())
        return false;
    columns_ = static_cast<std::size_t>(columns);
    names_.reserve(columns_);
    for (std::size_t c = 0; c < columns_; ++c)
        names_.push_back(in_.piece());
    const std::uint64_t hint = in_.varint();
    rowsHint_ = hint > 0 ? hint - 1 : 0;
    return !in_.failed();
}

hx::Status AnswerReader::readTrailer()
{
    if (in_.failed() || !sawTrailer_)
        return notAnAnswer(in_.failed() ? "cut short in a row" : "a row that is no row");
    status_ = in_.varint();
    const std::uint64_t rows = in_.varint();
    message_ = in_.piece();
    if (in_.failed())
        return notAnAnswer("cut short in its trailer");
    if (!in_.atEnd())
        return notAnAnswer("bytes after its trailer");
    if (status_ > 0xFFFFFFFFu)
        return notAnAnswer("a status past 32 bits");
    if (rows != rows_)
        return notAnAnswer("its trailer counts " + std::to_string(rows) + " rows, " +
                           std::to_string(rows_) + " came");
    return hx::Status();
}

hx::Status AnswerReader::requireSuccess() const
{
    if (status_ == 0)
        return hx::Status();
    return hx::Status(kAnswerMalformed, "the query failed with status " + std::to_string(status_) +
                                            ": " + std::string(message_));
}

} // namespace hub::answer
