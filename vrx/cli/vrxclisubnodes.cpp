// Subnode expansion, processResponse: the systems behind the subnode parent agents (GX)
// among the answer to a server-scoped listing are added with a second, widened query.

#include <cstring>
#include <new>

#include "vrx/cli/vrxclimemory.h"
#include "vrx/cli/vrxcliowners.h"
#include "vrx/cli/vrxcliqueries.h"
#include "vrx/cli/vrxclisend.h"
#include "vrx/cli/vrxclitable.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

namespace
{

using vrxcli::ValueArray;

bool isSubnodeParent(const ValueArray &answer, int row)
{
    return std::strcmp(answer.at(row, vrxcli::kProductColumn), vrxcli::kSubnodeParentProduct) == 0;
}

// Appends the names of the subnode parent agents among the answer's rows, in answer order.
void collectSubnodeParents(const ValueArray &answer, VRX::Array<VRX::String> &agents)
{
    // Counted first so that the list grows by one block (see the option collectors).
    unsigned count = 0;
    for (int row = 0; row < answer.rows(); ++row)
        count += isSubnodeParent(answer, row);
    agents.reserveCapacity(count);
    for (int row = 0; row < answer.rows(); ++row) {
        if (isSubnodeParent(answer, row))
            agents.append(VRX::String(answer.at(row, vrxcli::kNodeColumn)));
    }
}

// Shows the answer in `response`, or, when subnode parent agents are among its rows, the
// answer to the query in the message buffer widened by the systems that report through them.
int showWithSubnodes(const vrxcli::TraceRef &trace, const ValueArray &first, char **msgBuf,
                     char *response, char *completionFlag, const vrxcli::RequestChannel &channel)
{
    VRX::Array<VRX::String> agents;
    collectSubnodeParents(first, agents);
    if (agents.getSize() == 0)
        return displayInfo(msgBuf, response, completionFlag);
    appendServerFilterToQuery(msgBuf, agents, false, false);
    if (vrxcli::compositionFailed(msgBuf))
        *completionFlag = 'Y'; // the widened query does not fit and is not sent
    const int rc =
        vrxcli::sendQuery(trace, "issuing second request", msgBuf, channel, &response, nullptr);
    if (rc != 0)
        return rc;
    return displayInfo(msgBuf, response, completionFlag);
}

} // namespace

extern "C" {

int processResponse(char **msgBuf, char *response, char *completionFlag, void *requestHandle,
                    void *requestContext)
{
    VRXCLI_TRACE_RESULT("processResponse");
    try {
        int rc = 0;
        ValueArray first;
        if (vrxcli::readListingAnswer(VRXCLI_TRACE_REF, first, response, msgBuf, completionFlag,
                                      &rc))
            rc = showWithSubnodes(VRXCLI_TRACE_REF, first, msgBuf, response, completionFlag,
                                  {requestHandle, requestContext});
        VRXCLI_ERROR("freeing memory");
        first.release(); // the first answer lives until the second one has been shown
        VRXCLI_RETURN(rc);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag);
    }
}

} // extern "C"
