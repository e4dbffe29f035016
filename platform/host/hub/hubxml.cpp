/*
 * Runs expat over a document and hands its events to a SaxHandler, and escapes text for such
 * documents. The C callbacks get the handler back from the user data pointer, then forward
 * elements and text or refuse a construct through fail(). fail() keeps the first reason and stops
 * the parser, and parseXml reports that reason in preference to expat's own error. On the writing
 * side, a table of byte classes lets appendEscapedText copy plain runs whole and examine just the
 * special bytes.
 */
#include "platform/host/hub/hubxml.h"

#include <climits>
#include <cstring>
#include <memory>

namespace hub {

namespace {

struct ParserDeleter {
    void operator()(XML_ParserStruct *parser) const { XML_ParserFree(parser); }
};

// The cast is valid because parseXml registers the address as a SaxHandler, not as a derived
// class.
SaxHandler &handlerOf(void *userData) { return *static_cast<SaxHandler *>(userData); }

void XMLCALL onStart(void *userData, const XML_Char *name, const XML_Char **attributes)
{
    handlerOf(userData).startElement(name, attributes);
}

void XMLCALL onEnd(void *userData, const XML_Char *name) { handlerOf(userData).endElement(name); }

// The data has no terminating zero, and one stretch of text may come in several calls.
void XMLCALL onText(void *userData, const XML_Char *data, int length)
{
    handlerOf(userData).text(data, length);
}

// Without a DOCTYPE a document cannot define entities, so just the predefined ones and character
// references are expanded.
void XMLCALL onDoctype(void *userData, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    handlerOf(userData).fail("a DOCTYPE is not accepted");
}

void XMLCALL onComment(void *userData, const XML_Char *)
{
    handlerOf(userData).fail("a comment is not accepted");
}

void XMLCALL onProcessingInstruction(void *userData, const XML_Char *, const XML_Char *)
{
    handlerOf(userData).fail("a processing instruction is not accepted");
}

void XMLCALL onCdata(void *userData) { handlerOf(userData).fail("a CDATA section is not accepted"); }

/* Byte classes for escaping: plain, escaped, forbidden control, start of a multi-byte
 * sequence. */
enum ByteClass : unsigned char { kPlain, kEscape, kControl, kMultiByte };

// The ranges are set first and the exceptions after them, as the loop would overwrite them
// otherwise. A carriage return is escaped because an XML parser turns a literal one into a line
// feed.
struct ByteClasses {
    ByteClass of[256];
    ByteClasses()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = c < 0x20 ? kControl : c < 0x80 ? kPlain : kMultiByte;
        of[static_cast<unsigned char>('\t')] = kPlain;
        of[static_cast<unsigned char>('\n')] = kPlain;
        for (unsigned char c : {'&', '<', '>', '\r'})
            of[c] = kEscape;
    }
};

const ByteClasses kByteClasses;

/* Length of the UTF-8 sequence at p (at most `left` bytes) that XML can carry, or 0. */
std::size_t xmlCharLength(const unsigned char *p, std::size_t left)
{
    unsigned char c = p[0];
    // Tests the bound before reading, so a sequence cut off by the end of the text counts as
    // invalid.
    auto cont = [&](std::size_t i, unsigned char lo, unsigned char hi) {
        return i < left && p[i] >= lo && p[i] <= hi;
    };
    // Lead bytes 0x80 to 0xC1 match no branch: they are continuation bytes or would start an
    // overlong form.
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // After 0xE0 a second byte below 0xA0 would be an overlong form. E2 82 AC gives 3, but 0
        // when just two bytes are left.
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        unsigned char hi = c == 0xED ? 0x9F : 0xBF; /* no surrogates */
        if (!cont(1, lo, hi) || !cont(2, 0x80, 0xBF))
            return 0;
        if (c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
            return 0; /* U+FFFE, U+FFFF */
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // The lower bound excludes overlong forms, the upper one code points above U+10FFFF.
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

} // namespace

void SaxHandler::fail(const std::string &why)
{
    if (!failure_.empty())
        return;
    // A non-empty failure_ is what marks the failure, so an empty reason needs a substitute.
    failure_ = why.empty() ? "refused" : why;
    // XML_FALSE makes the stop final, and XML_Parse then returns an error. parser_ is null outside
    // a parse, when there is nothing to stop.
    if (parser_)
        XML_StopParser(parser_, XML_FALSE);
}

bool parseXml(std::string_view document, SaxHandler &handler, std::string &error)
{
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser) {
        error = "out of memory";
        return false;
    }
    XML_SetUserData(parser.get(), &handler);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
    XML_SetCommentHandler(parser.get(), onComment);
    XML_SetProcessingInstructionHandler(parser.get(), onProcessingInstruction);
    XML_SetStartCdataSectionHandler(parser.get(), onCdata);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    handler.parser_ = parser.get();
    // Lets a handler that failed earlier be used for another document.
    handler.failure_.clear();

    /* expat takes an int length: feed very large documents in pieces. */
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    const char *at = document.data();
    std::size_t left = document.size();
    XML_Status status = XML_STATUS_OK;
    // The body runs at least once, so an empty document still reaches expat as a final piece and
    // is reported as an error. A document of 2.5 GiB goes in as 1, 1 and 0.5 GiB, the last marked
    // final.
    do {
        std::size_t piece = left < kPiece ? left : kPiece;
        left -= piece;
        status = XML_Parse(parser.get(), at, static_cast<int>(piece), left == 0);
        at += piece;
    } while (status == XML_STATUS_OK && left > 0);
    // The parser is freed on return, and the handler must not keep a pointer to it.
    handler.parser_ = nullptr;

    // Checked first, since after a stop expat would report merely that parsing was aborted.
    if (handler.failed()) {
        error = handler.failure();
        return false;
    }
    if (status != XML_STATUS_OK) {
        error = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                std::to_string(XML_GetCurrentColumnNumber(parser.get()));
        return false;
    }
    return true;
}

// On false, out is cut back to its length at entry, so the caller can write the value in another
// form. "a<b" is appended as the run "a", then "&lt;", then the run "b".
bool appendEscapedText(std::string &out, const unsigned char *text, std::size_t length)
{
    const std::size_t start = out.size();
    std::size_t i = 0;
    while (i < length) {
        std::size_t run = i;
        while (run < length && kByteClasses.of[text[run]] == kPlain)
            ++run;
        out.append(reinterpret_cast<const char *>(text + i), run - i);
        i = run;
        // The run may have reached the end, where text[i] must not be read.
        if (i == length)
            break;
        switch (kByteClasses.of[text[i]]) {
        case kEscape:
            switch (text[i]) {
            case '&': out.append("&amp;"); break;
            case '<': out.append("&lt;"); break;
            case '>': out.append("&gt;"); break;
            default: out.append("&#13;"); break;
            }
            ++i;
            break;
        case kMultiByte: {
            std::size_t n = xmlCharLength(text + i, length - i);
            if (n == 0) {
                out.resize(start);
                return false;
            }
            out.append(reinterpret_cast<const char *>(text + i), n);
            i += n;
            break;
        }
        default:
            out.resize(start);
            return false;
        }
    }
    return true;
}

bool isXmlSpace(const char *text, int length)
{
    // strchr also finds the terminating zero of its own list, so a zero byte needs the separate
    // test. An empty text counts as space.
    for (int i = 0; i < length; ++i)
        if (!std::strchr(" \t\r\n", text[i]) || text[i] == '\0')
            return false;
    return true;
}

} // namespace hub
