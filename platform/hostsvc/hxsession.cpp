#include "platform/hostsvc/hxsession.h"

#include "platform/hub/sqlite/hubconnection.h"

namespace hx {

Session::Session() = default;
Session::~Session() = default;

hub::Connection &Session::hubConnection()
{
    if (!hubConnection_)
        hubConnection_ = std::make_unique<hub::Connection>();
    return *hubConnection_;
}

sqlite3 *Session::hubDatabase(std::string &error)
{
    hub::Connection &connection = hubConnection();
    return connection.open(hubPath, error) == hub::kOk ? connection.database() : nullptr;
}

void Session::end()
{
    responses.clear();
    hubConnection_.reset();
}

Session &session()
{
    static Session theSession;
    return theSession;
}

} // namespace hx
