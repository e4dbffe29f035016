#include "platform/hub/request/hubrequest.h"

#include "platform/hub/core/hubxml.h"

#include <cstring>

namespace hub {

namespace {

constexpr char kRequestStart[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><request><query>";
constexpr char kRequestEnd[] = "</query></request>";

/* Accepts exactly a request element holding one query element of text and references. */
class RequestReader : public SaxHandler {
public:
    explicit RequestReader(std::string &queryText) : queryText_(queryText) {}

    void startElement(const char *name, const XmlAttribute *, int attributeCount) override
    {
        if (attributeCount > 0) {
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

    void endElement() override { --depth_; }

    void text(const char *data, std::size_t length) override
    {
        if (depth_ == 2)
            queryText_.append(data, length);
        else if (!isXmlSpace(data, length))
            fail("text outside the query element");
    }

    bool complete() const { return seenQuery_; }

private:
    std::string &queryText_;
    int depth_ = 0;
    bool seenQuery_ = false;
};

} // namespace

std::string buildRequest(std::string_view queryText)
{
    std::string request;
    request.reserve(sizeof kRequestStart + queryText.size() + sizeof kRequestEnd);
    request.append(kRequestStart).append(queryText).append(kRequestEnd);
    return request;
}

Status readRequest(std::string_view request, std::string &queryText, std::string &error)
{
    queryText.clear();
    RequestReader reader(queryText);
    if (!parseXml(request, reader, error)) {
        queryText.clear();
        error = "malformed request: " + error;
        return kMalformedRequest;
    }
    if (!reader.complete()) {
        queryText.clear();
        error = "malformed request: no query element";
        return kMalformedRequest;
    }
    return kOk;
}

} // namespace hub
