/*
 * Points the session at a hub and checks it before a command runs, then can trace which server of
 * a list answered.
 */
#include "platform/hxcli/hxhubprobe.h"

#include "host/ras1.h"

#include "platform/hostsvc/hxsession.h"
#include "platform/hub/client/hubclient.h"
#include "platform/hub/core/hublocation.h"

namespace hx
{

Status probeHub(const std::string &location)
{
    Session &current = session();
    current.hubPath = location;
    return current.hubClient().check();
}

void traceHubServer()
{
    static RAS1_Unit unit = RAS1_UNIT_INIT("hxcli");
    // The unit keeps its flags until RAS1_generation moves on, as after RAS1_SetLevels; only then
    // does RAS1_Sync take the lock.
    const unsigned flags = unit.generation == RAS1_generation ? unit.flags : RAS1_Sync(&unit);
    if ((flags & (RAS1_FLAG_ERROR | RAS1_FLAG_DETAIL)) == 0)
        return;
    const hub::Client &client = session().hubClient();
    const std::string &server = client.servedBy();
    if (!server.empty() && server != client.location())
        RAS1_Printf(&unit, __LINE__, "hub requests served by %s",
                    hub::displayLocation(server).c_str());
}

} // namespace hx
