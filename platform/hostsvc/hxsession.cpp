#include "platform/hostsvc/hxsession.h"

#include "platform/hub/client/hubclient.h"

#include <utility>

namespace hx
{

Session::Session() = default;
Session::~Session() = default;

hub::Client &Session::hubClient()
{
    if (!hubClient_ || hubClient_->location() != hubPath) {
        hubClient_.reset(); /* the connection to the hub before goes first */
        hubClient_ = hub::makeClient(hubPath);
    }
    return *hubClient_;
}

const char *Session::keepResponse(hub::ByteBuffer answer)
{
    const std::size_t size = answer.size();
    answer.c_str(); /* a text for the command: NUL-terminated */
    answer.shrinkToFit();
    responses.push_back(std::move(answer));
    const char *text = responses.back().data();
    try {
        responseSizes_.emplace(text, size);
    } catch (...) {
        responses.pop_back();
        throw;
    }
    return text;
}

std::string_view Session::responseText(const char *response) const
{
    const auto found = responseSizes_.find(response);
    if (found != responseSizes_.end())
        return std::string_view(response, found->second);
    return std::string_view(response);
}

void Session::end()
{
    responseSizes_.clear();
    responses.clear();
    outOfMemory = false;
    hubClient_.reset();
}

Session &session()
{
    static Session theSession;
    return theSession;
}

} // namespace hx
