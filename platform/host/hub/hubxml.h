/*
 * XML as the hub reads and writes it: a guarded streaming (SAX) parse over expat, and the
 * escaping of texts into character data.
 *
 * Every document is read as UTF-8. A DOCTYPE is refused wherever it appears, so no entity can
 * be declared: the only references are the five predefined ones and numeric ones, and nothing
 * external is ever loaded. Comments, processing instructions and CDATA sections are refused
 * too: neither requests nor answers have any.
 */
#ifndef PLATFORM_HOST_HUB_HUBXML_H
#define PLATFORM_HOST_HUB_HUBXML_H

#include <expat.h>

#include <string>
#include <string_view>

namespace hub {

/* The events of one parse. A handler may call fail() to stop the parse with a reason. */
class SaxHandler {
public:
    virtual ~SaxHandler() = default;

    /* `attributes` alternates names and values and ends with a null. */
    virtual void startElement(const char *name, const char **attributes) = 0;
    virtual void endElement(const char *name) = 0;
    /* Decoded character data; one run of text may arrive in several pieces. */
    virtual void text(const char *data, int length) = 0;

    /* Stops the parse; parseXml then fails with `why`. Only the first reason is kept. */
    void fail(const std::string &why);
    bool failed() const { return !failure_.empty(); }
    const std::string &failure() const { return failure_; }

private:
    friend bool parseXml(std::string_view, SaxHandler &, std::string &);
    XML_Parser parser_ = nullptr;
    std::string failure_;
};

/* Parses the whole of `document`, which must be one well-formed document. true on success;
 * false with `error` saying what was wrong (the handler's reason or the parser's). */
bool parseXml(std::string_view document, SaxHandler &handler, std::string &error);

/* Appends `text` as XML character data: & < > escaped, and a carriage return written as a
 * reference so that it survives line-end normalisation. false, with `out` unchanged, when the
 * text holds something XML cannot carry at all: a control character other than tab, line
 * feed and carriage return, a byte sequence that is not UTF-8, or U+FFFE/U+FFFF. */
bool appendEscapedText(std::string &out, const unsigned char *text, std::size_t length);

/* True when `text` holds only XML white space. */
bool isXmlSpace(const char *text, int length);

} // namespace hub

#endif
