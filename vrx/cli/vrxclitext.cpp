/*
 * Builds text piece by piece in the caller's message buffer, keeping it terminated after each
 * piece. Every append ends in the add that takes a length, where the room is checked. Failure also
 * stands in the buffer itself, so a later kExtend object picks it up.
 */
#include "vrx/cli/vrxclitext.h"

#include <cstring>

#include "host/hostsvc.h"

namespace vrxcli
{

MsgText::MsgText(char **msgBuf, Mode mode) noexcept
    : buf_(*msgBuf), length_(0), wanted_(0), failed_(false), overflowed_(false)
{
    if (mode == kReplace) {
        buf_[0] = '\0';
        return;
    }
    // Bounded, so a buffer with no terminator gives HX_MSGBUF_SIZE, one above kMaxLength.
    length_ = strnlen(buf_, HX_MSGBUF_SIZE);
    wanted_ = length_;
    if (length_ > kMaxLength || compositionFailed(msgBuf)) /* no terminator, or failed before */
        fail();
}

void MsgText::fail() noexcept
{
    failed_ = true;
    std::memcpy(buf_, kMsgFailure, sizeof kMsgFailure);
    length_ = sizeof kMsgFailure - 1;
}

MsgText &MsgText::add(const char *piece, std::size_t length) noexcept
{
    // Counted before the failure test, so pieces dropped after an overflow still reach wanted().
    wanted_ += length;
    if (failed_)
        return *this;
    // length_ never exceeds kMaxLength, so this subtraction cannot wrap; length_ + length could.
    if (length > kMaxLength - length_) {
        fail();
        overflowed_ = true;
        return *this;
    }
    std::memcpy(buf_ + length_, piece, length);
    length_ += length;
    buf_[length_] = '\0';
    return *this;
}

MsgText &MsgText::add(const char *piece) noexcept
{
    return add(piece, std::strlen(piece));
}

MsgText &MsgText::addEscaped(const char *text) noexcept
{
    const char *run = text; /* start of the characters not yet written */
    for (const char *p = text; *p != '\0'; ++p) {
        const char *replacement;
        switch (*p) {
        case '\'': replacement = "''"; break;
        case '&': replacement = "&amp;"; break;
        case '<': replacement = "&lt;"; break;
        case '>': replacement = "&gt;"; break;
        // Goes on to the next character: "it's" is added as "it", two quotes, then "s".
        default: continue;
        }
        add(run, static_cast<std::size_t>(p - run));
        add(replacement);
        run = p + 1;
    }
    return add(run);
}

MsgText &MsgText::addLiteral(const char *value) noexcept
{
    return add("'").addEscaped(value).add("'");
}

MsgText &MsgText::addLiteral(const char *before, const char *value, const char *after) noexcept
{
    return add("'").addEscaped(before).addEscaped(value).addEscaped(after).add("'");
}

MsgText &MsgText::addParam(const char *text) noexcept
{
    return add("@2@").add(text).add("@HP");
}

bool compositionFailed(char **msgBuf) noexcept
{
    // The size includes the terminator, so a longer text that merely starts with the reference
    // does not match.
    return std::strncmp(*msgBuf, kMsgFailure, sizeof kMsgFailure) == 0;
}

void setMessage(char **msgBuf, const char *reference) noexcept
{
    MsgText(msgBuf, MsgText::kReplace).add(reference);
}

} // namespace vrxcli
