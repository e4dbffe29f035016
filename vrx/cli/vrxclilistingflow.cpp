// The listing flow of the entry: server validation, the listing query with its type and
// server clauses, and the table (through the subnode expansion when servers were given).

#include "vrx/cli/vrxcliflow.h"
#include "vrx/cli/vrxcliqueries.h"
#include "vrx/cli/vrxcliutil.h"

namespace vrxcli
{

int runListingFlow(Command &cmd)
{
    const bool typesGiven = m_numAgentTypes > 0;
    const bool serversGiven = m_numServers > 0;
    if (serversGiven) {
        int rc = validateServersList(cmd.msgBuf, cmd.completionFlag, cmd.response,
                                     cmd.channel.handle, cmd.channel.context);
        if (rc != 0)
            return rc;
    }
    composeListingQuery(cmd.msgBuf);
    if (typesGiven)
        appendAgentTypeFilterToQuery(cmd.msgBuf, m_agentTypeArray, true);
    if (serversGiven)
        appendServerFilterToQuery(cmd.msgBuf, m_serversArray, !typesGiven, true);
    int rc = sendQuery(cmd, "issuing request");
    if (rc != 0)
        return rc;
    if (serversGiven)
        return processResponse(cmd.msgBuf, cmd.response, cmd.completionFlag, cmd.channel.handle,
                               cmd.channel.context);
    return displayInfo(cmd.msgBuf, cmd.response, cmd.completionFlag);
}

} // namespace vrxcli
