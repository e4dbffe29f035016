/*
 * Stores the location in the session first, then returns what its hub client's check reports.
 */
#include "platform/hxcli/hxhubprobe.h"

#include "platform/hostsvc/hxsession.h"
#include "platform/hub/client/hubclient.h"

namespace hx
{

Status probeHub(const std::string &location)
{
    Session &current = session();
    current.hubPath = location;
    return current.hubClient().check();
}

} // namespace hx
