/*
 * Pushes an XML document through libxml2 in pieces and hands its elements and text to a
 * SaxHandler, refusing the constructs that answers do not use. The handler is the context of the
 * callbacks and, while parseXml runs, also knows the parser, so that fail can stop the parse from
 * inside an event. The first reason, whether from a refused construct, the handler itself or the
 * parser's error callback, stays in the handler; it ends the feeding loop and becomes parseXml's
 * error.
 */
#include "platform/hub/answer/hubanswerxml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <memory>

namespace hub
{

/* Turns libxml2's SAX2 callbacks into SaxHandler events. */
class SaxBridge
{
public:
    /* Every callback, the error callback included, receives the handler as its context. */
    static SaxHandler &of(void *context) { return *static_cast<SaxHandler *>(context); }

    static void start(void *context, const xmlChar *localName, const xmlChar *prefix,
                      const xmlChar *, int namespaceCount, const xmlChar **, int attributeCount,
                      int, const xmlChar **attributes)
    {
        SaxHandler &handler = of(context);
        // A default declaration (xmlns="...") leaves the prefix null, so the count of declarations
        // has to be tested as well.
        if (prefix || namespaceCount > 0) {
            handler.fail("namespaces are not accepted");
            return;
        }
        // One vector serves each element in turn. Its names and values point into the parser's
        // memory, so a handler must copy what it needs after startElement returns.
        handler.attributes_.clear();
        for (int i = 0; i < attributeCount; ++i) {
            // Each attribute takes five pointers: the one at i = 2 starts at index 10, and its
            // length is its end minus its begin.
            const xmlChar *const *a = attributes + 5 * i; /* name, prefix, URI, begin, end */
            if (a[1]) {
                handler.fail("namespaces are not accepted");
                return;
            }
            handler.attributes_.push_back({reinterpret_cast<const char *>(a[0]),
                                           reinterpret_cast<const char *>(a[3]),
                                           static_cast<std::size_t>(a[4] - a[3])});
        }
        handler.startElement(reinterpret_cast<const char *>(localName), handler.attributes_.data(),
                             attributeCount);
    }

    static void end(void *context, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        of(context).endElement();
    }

    static void characters(void *context, const xmlChar *data, int length)
    {
        of(context).text(reinterpret_cast<const char *>(data), static_cast<std::size_t>(length));
    }

    static void doctype(void *context, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        of(context).fail("a DOCTYPE is not accepted");
    }

    static void comment(void *context, const xmlChar *)
    {
        of(context).fail("a comment is not accepted");
    }

    static void processingInstruction(void *context, const xmlChar *, const xmlChar *)
    {
        of(context).fail("a processing instruction is not accepted");
    }

    static void cdata(void *context, const xmlChar *, int)
    {
        of(context).fail("a CDATA section is not accepted");
    }

    static void reference(void *context, const xmlChar *name)
    {
        of(context).fail(std::string("entity &") + reinterpret_cast<const char *>(name) +
                         "; is not accepted");
    }

    /* No entity is ever declared; the predefined ones are resolved before this is asked. */
    static xmlEntityPtr noEntity(void *, const xmlChar *) { return nullptr; }

    static void error(void *context, xmlErrorPtr problem)
    {
        // Warnings lie below XML_ERR_ERROR and do not fail the parse.
        if (!context || !problem || problem->level < XML_ERR_ERROR)
            return;
        SaxHandler &handler = of(context);
        std::string message = problem->message ? problem->message : "not well-formed";
        // libxml2 ends its messages with a newline, which would split the text from the position
        // added below.
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        handler.fail(message + " at line " + std::to_string(problem->line) + ", column " +
                     std::to_string(problem->int2));
    }

    static void attach(SaxHandler &handler, xmlParserCtxtPtr parser)
    {
        handler.parser_ = parser;
        // An old reason would make failed() true at once and keep the feeding loop from running,
        // so a handler can serve another parse only after this.
        handler.failure_.clear();
    }
    // The parser is freed when parseXml returns; a pointer left in the handler would let a later
    // fail() stop a dead parser.
    static void detach(SaxHandler &handler) { handler.parser_ = nullptr; }
    static void stop(SaxHandler &handler)
    {
        if (handler.parser_)
            xmlStopParser(static_cast<xmlParserCtxtPtr>(handler.parser_));
    }
};

void SaxHandler::fail(const std::string &why)
{
    if (!failure_.empty())
        return;
    // failed() tests the reason for emptiness, so an empty one has to be replaced or the failure
    // would go unseen.
    failure_ = why.empty() ? "refused" : why;
    SaxBridge::stop(*this);
}

namespace
{

xmlSAXHandler makeSaxHandler()
{
    xmlSAXHandler sax;
    // Callbacks that stay null are skipped by libxml2; with no document callbacks set, no tree is
    // built.
    std::memset(&sax, 0, sizeof sax);
    // Without this mark libxml2 would ignore the SAX2 fields, startElementNs, endElementNs and
    // serror among them.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = SaxBridge::start;
    sax.endElementNs = SaxBridge::end;
    sax.characters = SaxBridge::characters;
    // Blank text between elements reaches the handler through text() as well, so a handler has to
    // expect it.
    sax.ignorableWhitespace = SaxBridge::characters;
    sax.internalSubset = SaxBridge::doctype;
    sax.externalSubset = SaxBridge::doctype;
    sax.comment = SaxBridge::comment;
    sax.processingInstruction = SaxBridge::processingInstruction;
    sax.cdataBlock = SaxBridge::cdata;
    sax.reference = SaxBridge::reference;
    sax.getEntity = SaxBridge::noEntity;
    sax.serror = SaxBridge::error;
    return sax;
}

struct ParserFree {
    void operator()(xmlParserCtxtPtr parser) const
    {
        if (parser->myDoc) /* never built by these handlers; freed should one appear */
            xmlFreeDoc(parser->myDoc);
        xmlFreeParserCtxt(parser);
    }
};

} // namespace

bool parseXml(std::string_view document, SaxHandler &handler, std::string &error)
{
    // The table holds only function pointers and no state of a parse, so one copy serves all
    // calls.
    static xmlSAXHandler sax = makeSaxHandler();
    xmlInitParser();
    std::unique_ptr<xmlParserCtxt, ParserFree> parser(
        xmlCreatePushParserCtxt(&sax, &handler, nullptr, 0, nullptr));
    if (!parser) {
        error = "out of memory";
        return false;
    }
    /* NOENT has references decoded in attribute values too; with every DOCTYPE refused
     * before its subset is read, only the predefined and numeric ones can occur. */
    xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET | XML_PARSE_NOENT);
    SaxBridge::attach(handler, parser.get());

    /* libxml2 copies each piece into its own buffer: small pieces keep that buffer small. */
    constexpr std::size_t kChunk = std::size_t{1} << 16;
    const char *at = document.data();
    std::size_t left = document.size();
    int rc = 0;
    while (rc == 0 && !handler.failed()) {
        // A document of 150000 bytes goes in as 65536, 65536 and 18928 bytes, the last with the
        // terminate flag set. The bound also keeps the cast to int in range. An empty document
        // still gets one terminating call, which leaves the verdict to the parser.
        std::size_t piece = left < kChunk ? left : kChunk;
        left -= piece;
        rc = xmlParseChunk(parser.get(), at, static_cast<int>(piece), left == 0);
        at += piece;
        if (left == 0)
            break;
    }
    SaxBridge::detach(handler);

    // The handler's reason comes before the parser's code: a stopped parse also returns an error
    // code, which says less.
    if (handler.failed()) {
        error = handler.failure();
        return false;
    }
    if (rc != 0 || !parser->wellFormed) {
        error = "not well-formed";
        return false;
    }
    return true;
}

} // namespace hub
