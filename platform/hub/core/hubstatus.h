/*
 * Request statuses of the embedded hub.
 *
 * 0 is success and HX_STATUS_HUB_UNREACHABLE (host/hostsvc.h) means the hub file is missing
 * or cannot be opened; every other refusal has its own non-zero value below, none of which
 * is ever the unreachable status.
 */
#ifndef PLATFORM_HUB_HUBSTATUS_H
#define PLATFORM_HUB_HUBSTATUS_H

#include "host/hostsvc.h"

namespace hub {

enum Status : int {
    kOk = 0,
    kBadArgument = 1,      /* a null text or out-parameter */
    kMalformedRequest = 2, /* the request is not well-formed, or not the request format */
    kBadQuery = 3,         /* a syntax error or a statement the hub does not run */
    kUnknownName = 4,      /* an unknown table or column */
    kHubFailure = 6,       /* the hub file opened but the query could not be run on it */
    kNoMemory = 7,
    kUnreachable = HX_STATUS_HUB_UNREACHABLE,
};

} // namespace hub

#endif
