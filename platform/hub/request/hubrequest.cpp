#include "platform/hub/request/hubrequest.h"

#include "platform/hub/core/hubxmltext.h"

#include <expat.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace hub
{

namespace
{

constexpr char kRequestStart[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><request><query>";
constexpr char kRequestEnd[] = "</query></request>";

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

/* Accepts exactly a request element holding one query element of text and references, and
 * refuses every kind of markup that could define, load or hide text: a DOCTYPE (so no entity
 * is ever declared and nothing external is loaded), comments, processing instructions and
 * CDATA sections. The first refusal stops the parse. */
class RequestReader
{
public:
    RequestReader(XML_Parser parser, std::string &queryText)
        : parser_(parser), queryText_(queryText)
    {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, onStart, onEnd);
        XML_SetCharacterDataHandler(parser, onText);
        XML_SetStartDoctypeDeclHandler(parser, onDoctype);
        XML_SetEntityDeclHandler(parser, onEntity);
        XML_SetCommentHandler(parser, onComment);
        XML_SetProcessingInstructionHandler(parser, onProcessingInstruction);
        XML_SetStartCdataSectionHandler(parser, onCdata);
    }

    bool complete() const { return seenQuery_; }
    const std::string &failure() const { return failure_; }

private:
    static RequestReader &of(void *data) { return *static_cast<RequestReader *>(data); }

    static void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **attributes)
    {
        of(data).startElement(name, attributes[0] != nullptr);
    }
    static void XMLCALL onEnd(void *data, const XML_Char *) { --of(data).depth_; }
    static void XMLCALL onText(void *data, const XML_Char *text, int length)
    {
        of(data).text(text, static_cast<std::size_t>(length));
    }
    static void XMLCALL onDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *,
                                  int)
    {
        of(data).fail("a DOCTYPE is not accepted");
    }
    static void XMLCALL onEntity(void *data, const XML_Char *name, int, const XML_Char *, int,
                                 const XML_Char *, const XML_Char *, const XML_Char *,
                                 const XML_Char *)
    {
        of(data).fail(std::string("entity ") + name + " is not accepted");
    }
    static void XMLCALL onComment(void *data, const XML_Char *)
    {
        of(data).fail("a comment is not accepted");
    }
    static void XMLCALL onProcessingInstruction(void *data, const XML_Char *, const XML_Char *)
    {
        of(data).fail("a processing instruction is not accepted");
    }
    static void XMLCALL onCdata(void *data) { of(data).fail("a CDATA section is not accepted"); }

    void startElement(const char *name, bool hasAttributes)
    {
        if (hasAttributes) {
            fail(std::string("unexpected attribute on <") + name + ">");
            return;
        }
        if (depth_ == 0 && std::strcmp(name, "request") == 0) {
            depth_ = 1;
        } else if (depth_ == 1 && !seenQuery_ && std::strcmp(name, "query") == 0) {
            depth_ = 2;
            seenQuery_ = true;
        } else if (depth_ == 2) {
            fail(std::string("the query text holds markup <") + name + ">");
        } else {
            fail(std::string("unexpected element <") + name + "> in the request");
        }
    }

    /* The query's text may come in several pieces (around every reference). */
    void text(const char *data, std::size_t length)
    {
        if (depth_ == 2)
            queryText_.append(data, length);
        else if (!isXmlSpace(data, length))
            fail("text outside the query element");
    }

    void fail(const std::string &why)
    {
        if (!failure_.empty())
            return;
        failure_ = why;
        XML_StopParser(parser_, XML_FALSE);
    }

    XML_Parser parser_;
    std::string &queryText_;
    std::string failure_;
    int depth_ = 0;
    bool seenQuery_ = false;
};

/* Parses the whole of `request`; the reader's refusal, or the parser's, when it fails. */
hx::Status parse(std::string_view request, XML_Parser parser, const RequestReader &reader)
{
    constexpr std::size_t kPiece = std::size_t{1} << 20; /* XML_Parse takes an int length */
    const char *at = request.data();
    std::size_t left = request.size();
    do {
        const std::size_t piece = left < kPiece ? left : kPiece;
        left -= piece;
        if (XML_Parse(parser, at, static_cast<int>(piece), left == 0) != XML_STATUS_OK) {
            if (!reader.failure().empty())
                return hx::Status(kMalformedRequest, reader.failure());
            return hx::Status(kMalformedRequest,
                              std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                                  std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                                  std::to_string(XML_GetCurrentColumnNumber(parser) + 1));
        }
        at += piece;
    } while (left > 0);
    return hx::Status();
}

} // namespace

std::string buildRequest(std::string_view queryText)
{
    std::string request;
    request.reserve(sizeof kRequestStart + queryText.size() + sizeof kRequestEnd);
    request.append(kRequestStart).append(queryText).append(kRequestEnd);
    return request;
}

hx::Status readRequest(std::string_view request, std::string &queryText)
{
    queryText.clear();
    Parser parser(XML_ParserCreate(nullptr));
    if (!parser)
        return hx::Status(kNoMemory, "malformed request: out of memory");
    RequestReader reader(parser.get(), queryText);
    hx::Status status = parse(request, parser.get(), reader);
    if (status.ok() && !reader.complete())
        status = hx::Status(kMalformedRequest, "no query element");
    if (status.ok())
        return status;
    queryText.clear();
    return hx::Status(status.code(), "malformed request: " + status.message());
}

} // namespace hub
