/*
 * Sending the query text of the message buffer to the hub, the one way every flow does it.
 */
#ifndef VRX_CLI_VRXCLISEND_H
#define VRX_CLI_VRXCLISEND_H

#include "vrx/cli/vrxclicodes.h"
#include "vrx/cli/vrxclitrace.h"

namespace vrxcli
{

/* The host's request handle and context, passed through unchanged to every request. */
struct RequestChannel {
    void *handle;
    void *context;
};

/* Sends the text in the message buffer with issueSoapRequest (flags 0), its lines written
 * under the caller's unit `trace`:
 *  - a composition that did not fit ("099E@S" stands) is not sent: kCodeFailed;
 *  - otherwise trace (detail) "<announce>: [<query>]" when `announce` is given, then the
 *    request; its status goes to *status when `status` is given;
 *  - status 0: *response holds the answer (the host's, never released here); returns 0;
 *  - any other status: trace (error) "STATUS CODE RETURNED = %d"; the message buffer gets
 *    "014E@C" when the hub cannot be reached, "099E@S" otherwise; kCodeFailed. */
int sendQuery(const TraceRef &trace, const char *announce, char **msgBuf,
              const RequestChannel &channel, char **response, int *status) noexcept;

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLISEND_H */
