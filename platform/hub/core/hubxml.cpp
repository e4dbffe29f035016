#include "platform/hub/core/hubxml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace hub {

/* Turns libxml2's SAX2 callbacks into SaxHandler events. */
class SaxBridge {
public:
    /* Every callback, the error callback included, receives the handler as its context. */
    static SaxHandler &of(void *context) { return *static_cast<SaxHandler *>(context); }

    static void start(void *context, const xmlChar *localName, const xmlChar *prefix,
                      const xmlChar *, int namespaceCount, const xmlChar **, int attributeCount,
                      int, const xmlChar **attributes)
    {
        SaxHandler &handler = of(context);
        if (prefix || namespaceCount > 0) {
            handler.fail("namespaces are not accepted");
            return;
        }
        handler.attributes_.clear();
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar *const *a = attributes + 5 * i; /* name, prefix, URI, begin, end */
            if (a[1]) {
                handler.fail("namespaces are not accepted");
                return;
            }
            handler.attributes_.push_back({reinterpret_cast<const char *>(a[0]),
                                           reinterpret_cast<const char *>(a[3]),
                                           static_cast<std::size_t>(a[4] - a[3])});
        }
        handler.startElement(reinterpret_cast<const char *>(localName),
                             handler.attributes_.data(), attributeCount);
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

    static void comment(void *context, const xmlChar *) { of(context).fail("a comment is not accepted"); }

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
        if (!context || !problem || problem->level < XML_ERR_ERROR)
            return;
        SaxHandler &handler = of(context);
        std::string message = problem->message ? problem->message : "not well-formed";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        handler.fail(message + " at line " + std::to_string(problem->line) + ", column " +
                     std::to_string(problem->int2));
    }

    static void attach(SaxHandler &handler, xmlParserCtxtPtr parser)
    {
        handler.parser_ = parser;
        handler.failure_.clear();
    }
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
    failure_ = why.empty() ? "refused" : why;
    SaxBridge::stop(*this);
}

namespace {

xmlSAXHandler makeSaxHandler()
{
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = SaxBridge::start;
    sax.endElementNs = SaxBridge::end;
    sax.characters = SaxBridge::characters;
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

/* Byte classes for escaping: plain, written as an entity, refused control character,
 * start of a multi-byte sequence. */
enum ByteClass : unsigned char { kPlain, kEscape, kControl, kMultiByte };

struct ByteClasses {
    ByteClass of[256];
    ByteClasses()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = c < 0x20 ? kControl : c < 0x80 ? kPlain : kMultiByte;
        for (unsigned char c : {'&', '<', '>'})
            of[c] = kEscape;
    }
};

const ByteClasses kByteClasses;

/* Length of the UTF-8 sequence at p (at most `left` bytes) that XML can carry, or 0. */
std::size_t xmlCharLength(const unsigned char *p, std::size_t left)
{
    unsigned char c = p[0];
    auto cont = [&](std::size_t i, unsigned char lo, unsigned char hi) {
        return i < left && p[i] >= lo && p[i] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        unsigned char hi = c == 0xED ? 0x9F : 0xBF; /* no surrogates */
        if (!cont(1, lo, hi) || !cont(2, 0x80, 0xBF))
            return 0;
        if (c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
            return 0; /* U+FFFE, U+FFFF */
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

/* False only when none of the eight bytes of `word` is a control byte, a byte of 0x80 or
 * above, or one of & < >. (True may also be said of some words of plain bytes next to
 * such a byte: those are then looked at byte by byte.) */
bool mayHoldSpecialByte(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    auto hasZeroByte = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    const std::uint64_t high = word & kHighs;
    const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighs;
    const std::uint64_t ampersand = hasZeroByte(word ^ (kOnes * '&'));
    const std::uint64_t angle = hasZeroByte((word | (kOnes * 0x02)) ^ (kOnes * '>')); /* < or > */
    return (high | control | ampersand | angle) != 0;
}

/* Writes the entity of an escaped byte at `out`; returns its end. */
char *writeReference(char *out, unsigned char c)
{
    switch (c) {
    case '&':
        std::memcpy(out, "&amp;", 5);
        return out + 5;
    case '<':
        std::memcpy(out, "&lt;", 4);
        return out + 4;
    default:
        std::memcpy(out, "&gt;", 4);
        return out + 4;
    }
}

} // namespace

bool parseXml(std::string_view document, SaxHandler &handler, std::string &error)
{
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
        std::size_t piece = left < kChunk ? left : kChunk;
        left -= piece;
        rc = xmlParseChunk(parser.get(), at, static_cast<int>(piece), left == 0);
        at += piece;
        if (left == 0)
            break;
    }
    SaxBridge::detach(handler);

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

char *writeEscaped(char *out, const unsigned char *text, std::size_t length)
{
    const unsigned char *const end = text + length;
    while (text < end) {
        /* Runs of plain bytes, the bulk of every value, are found eight bytes at a time and
         * copied in one piece. */
        const unsigned char *run = text;
        while (end - text >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text, 8);
            if (mayHoldSpecialByte(word))
                break;
            text += 8;
        }
        while (text < end && kByteClasses.of[*text] == kPlain)
            ++text;
        if (text != run) {
            std::memcpy(out, run, static_cast<std::size_t>(text - run));
            out += text - run;
            if (text == end)
                break;
        }
        switch (kByteClasses.of[*text]) {
        case kEscape:
            out = writeReference(out, *text);
            ++text;
            break;
        case kMultiByte: {
            std::size_t n = xmlCharLength(text, static_cast<std::size_t>(end - text));
            if (n == 0)
                return nullptr;
            std::memcpy(out, text, n);
            out += n;
            text += n;
            break;
        }
        default:
            return nullptr;
        }
    }
    return out;
}

bool isXmlSpace(const char *text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n')
            return false;
    return true;
}

} // namespace hub
