/*
 * The answer parser's XML reading: a guarded streaming (SAX) parse over libxml2's push parser.
 *
 * A DOCTYPE is refused wherever it appears, so no entity can be declared: the only references
 * are the five predefined ones and numeric ones, nothing external is ever loaded and nothing
 * can expand. Comments, processing instructions, CDATA sections and namespaces are refused
 * too: answers have none.
 */
#ifndef PLATFORM_HUB_ANSWER_HUBANSWERXML_H
#define PLATFORM_HUB_ANSWER_HUBANSWERXML_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hub
{

/* One attribute of a start tag; `value` holds `length` decoded bytes (not NUL-terminated). */
struct XmlAttribute {
    const char *name;
    const char *value;
    std::size_t length;
};

/* The events of one parse. A handler may call fail() to stop the parse with a reason. */
class SaxHandler
{
public:
    virtual ~SaxHandler() = default;

    virtual void startElement(const char *name, const XmlAttribute *attributes, int count) = 0;
    virtual void endElement() = 0;
    /* Decoded character data; one run of text may arrive in several pieces. */
    virtual void text(const char *data, std::size_t length) = 0;

    /* Stops the parse; parseXml then fails with `why`. Only the first reason is kept. */
    void fail(const std::string &why);
    bool failed() const { return !failure_.empty(); }
    const std::string &failure() const { return failure_; }

private:
    friend class SaxBridge;
    void *parser_ = nullptr;
    std::string failure_;
    std::vector<XmlAttribute> attributes_;
};

/* Parses the whole of `document`, which must be one well-formed UTF-8 document. true on
 * success; false with `error` saying what was wrong (the handler's reason or the parser's). */
bool parseXml(std::string_view document, SaxHandler &handler, std::string &error);

} // namespace hub

#endif
