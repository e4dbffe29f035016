// The node flow of the entry: the node's host name, then the systems on that host.

#include "vrx/cli/vrxclicodes.h"
#include "vrx/cli/vrxcliflow.h"
#include "vrx/cli/vrxcliqueries.h"
#include "vrx/cli/vrxclirecord.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxcliutil.h"

namespace vrxcli
{

int runNodeFlow(Command &cmd, const char *node)
{
    VRXCLI_TRACE_AS(cmd.trace);
    if (m_numServers > 0) {
        VRXCLI_ERROR("Cannot specify server and node arguments simultaneously");
        setMessage(cmd.msgBuf, kMsgNodeWithServers);
        return kCodeConflict;
    }
    // A node too long for the record is refused before any request; it is never cut.
    if (!copyToField(m_currentAgentInfo->nodeId, node)) {
        MsgText(cmd.msgBuf, MsgText::kReplace).add(kMsgNoHostForNode).addParam(node);
        return kCodeFailed;
    }

    composeHostaddrQuery(cmd.msgBuf, m_currentAgentInfo->nodeId);
    int rc = sendQuery(cmd, nullptr);
    if (rc != 0)
        return rc;
    rc = processGetNodeHostnameQuery(cmd.response, cmd.msgBuf, cmd.queryReadyFlag,
                                     cmd.completionFlag, kNoHostForNodeKey);
    if (rc != 0)
        return rc;

    composeHostListingQuery(cmd.msgBuf, m_currentAgentInfo->hostName);
    if (m_numAgentTypes > 0)
        appendAgentTypeFilterToQuery(cmd.msgBuf, m_agentTypeArray, false);
    rc = sendQuery(cmd, nullptr);
    if (rc != 0)
        return rc;
    return displayInfo(cmd.msgBuf, cmd.response, cmd.completionFlag);
}

} // namespace vrxcli
