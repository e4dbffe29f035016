/*
 * Turns a failed request's status into a message reference and one fixed return code.
 */
#include "vrx/cli/vrxclirequest.h"

#include "host/hostsvc.h"
#include "vrx/cli/vrxclitext.h"

namespace vrxcli {

int reportRequestFailure(char **msgBuf, int status) noexcept
{
    setMessage(msgBuf, status == HX_STATUS_HUB_UNREACHABLE ? "014E@C" : kMsgFailure);
    return kRequestFailed;
}

} // namespace vrxcli
