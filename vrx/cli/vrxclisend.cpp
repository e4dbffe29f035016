#include "vrx/cli/vrxclisend.h"

#include "host/hostsvc.h"
#include "vrx/cli/vrxclitext.h"

namespace vrxcli
{

int sendQuery(const TraceRef &trace, const char *announce, char **msgBuf,
              const RequestChannel &channel, char **response, int *status) noexcept
{
    VRXCLI_TRACE_AS(trace);
    if (compositionFailed(msgBuf))
        return kCodeFailed;
    if (announce != nullptr)
        VRXCLI_DETAIL("%s: [%s]", announce, *msgBuf);
    const int sent = issueSoapRequest(channel.handle, *msgBuf, 0, response, channel.context);
    if (status != nullptr)
        *status = sent;
    if (sent == 0)
        return 0;
    VRXCLI_ERROR("STATUS CODE RETURNED = %d", sent);
    setMessage(msgBuf, sent == HX_STATUS_HUB_UNREACHABLE ? kMsgHubUnreachable : kMsgFailure);
    return kCodeFailed;
}

} // namespace vrxcli
