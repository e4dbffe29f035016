/*
 * The outcome of a request to the hub that failed.
 */
#ifndef VRX_CLI_VRXCLIREQUEST_H
#define VRX_CLI_VRXCLIREQUEST_H

namespace vrxcli {

/* The code of a failed request. */
const int kRequestFailed = 8;

/* Leaves the reference for a failed request with non-zero `status` in the message buffer:
 * "014E@C" when the hub cannot be reached, "099E@S" otherwise. Returns kRequestFailed. */
int reportRequestFailure(char **msgBuf, int status) noexcept;

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLIREQUEST_H */
