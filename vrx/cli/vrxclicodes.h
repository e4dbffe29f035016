/*
 * The module's return codes (vrxcliutil.h, Conventions), one name per meaning. 0 is success;
 * a response parser's own non-zero status and a code from a called function are passed on
 * unchanged. The values are what callers of the exported functions see: none may change.
 */
#ifndef VRX_CLI_VRXCLICODES_H
#define VRX_CLI_VRXCLICODES_H

namespace vrxcli
{

/* The user may not use the hub ("001E@S"). */
const int kCodeNotAuthorized = 2;

/* Arguments that conflict, or an object that is not there: a node given with servers, a
 * server through which no system reports, no operating-system agent on a host. */
const int kCodeConflict = 6;

/* A request that failed, an answer that could not be used, a text that did not fit the
 * message buffer, or memory that ran out ("099E@S", "014E@C" when the hub cannot be
 * reached, or the failure's own reference). */
const int kCodeFailed = 8;

/* No row for the managed system or agent asked about, or no host name in an answer. */
const int kCodeNoRow = 9;

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLICODES_H */
