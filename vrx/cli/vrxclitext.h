/*
 * Bounded composition of query texts and message references in the host's message buffer.
 *
 * A MsgText never writes past HX_MSGBUF_SIZE bytes. Its failure is sticky: once a piece
 * does not fit, the buffer holds "099E@S" and every later piece is only counted, so a text
 * that does not fit is never sent and never cut, and its composer can say how long it would
 * have been. Callers check ok() once, before they send.
 */
#ifndef VRX_CLI_VRXCLITEXT_H
#define VRX_CLI_VRXCLITEXT_H

#include <cstddef>

#include "host/hostsvc.h"
#include "vrx/cli/vrxclimsgkeys.h" /* kMsgFailure, the reference a text that does not fit leaves */

namespace vrxcli
{

class MsgText
{
public:
    enum Mode {
        kReplace, /* start a new text at the buffer's start */
        kExtend   /* continue the text that stands in the buffer; a buffer that already
                     holds "099E@S" from an earlier piece stays failed */
    };

    MsgText(char **msgBuf, Mode mode) noexcept;

    /* Appends a piece as it is. */
    MsgText &add(const char *piece) noexcept;
    MsgText &add(const char *piece, std::size_t length) noexcept;

    /* Appends a literal of the hub's query language: the value between single quotes, each
     * single quote in it doubled, and '&', '<', '>' written as XML entities because the
     * query travels inside an XML request. */
    MsgText &addLiteral(const char *value) noexcept;

    /* Appends one literal made of a fixed text of the query's own, a value and a fixed text
     * again, the three escaped alike: addLiteral("*<NM>", host, "</NM>*") writes
     * '*&lt;NM&gt;host&lt;/NM&gt;*', the hub's wildcards around a piece of XML markup. */
    MsgText &addLiteral(const char *before, const char *value, const char *after) noexcept;

    /* Appends the parameter of a message reference: "@2@", the text as it is, "@HP". */
    MsgText &addParam(const char *text) noexcept;

    bool ok() const noexcept { return !failed_; }
    std::size_t length() const noexcept { return length_; }

    /* True when a piece added to this text did not fit: this composition left "099E@S", not
     * an earlier one whose failure a kExtend text found in the buffer. */
    bool overflowed() const noexcept { return overflowed_; }
    /* The characters the whole text would have had (the text it extends included): length()
     * while ok(); meaningful only when the text overflowed. */
    std::size_t wanted() const noexcept { return wanted_; }

    /* The most characters a text may have: the buffer less its terminator. */
    static constexpr std::size_t kMaxLength = HX_MSGBUF_SIZE - 1;

private:
    void fail() noexcept;
    /* Appends `text` escaped as inside a literal, without the quotes. */
    MsgText &addEscaped(const char *text) noexcept;

    char *buf_;
    std::size_t length_;
    std::size_t wanted_;
    bool failed_;
    bool overflowed_;
};

/* Replaces the buffer's text with a fixed message reference. */
void setMessage(char **msgBuf, const char *reference) noexcept;

/* True when the buffer holds "099E@S": a composition that did not fit, checked once before
 * a text is sent (the clause builders report nothing themselves). */
bool compositionFailed(char **msgBuf) noexcept;

/* Empties the buffer's text. */
inline void clearMessage(char **msgBuf) noexcept
{
    (*msgBuf)[0] = '\0';
}

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLITEXT_H */
