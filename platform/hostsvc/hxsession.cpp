#include "platform/hostsvc/hxsession.h"

#include "platform/hub/client/hubclient.h"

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

void Session::end()
{
    responses.clear();
    hubClient_.reset();
}

Session &session()
{
    static Session theSession;
    return theSession;
}

} // namespace hx
