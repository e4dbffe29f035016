/*
 * The codes of the hub's hx::Status values (platform/base/hxstatus.h), in one place.
 *
 * They are observable: the host's request service returns the request codes as its status,
 * the hub service sends them in its answers' trailers, and the host's answer parsers return
 * the answer codes, so no value may change. The two lists are two types. 0 is success in
 * both lists. No code is 5: one caller of the answer parser reads 5 as success.
 */
#ifndef PLATFORM_HUB_CORE_HUBSTATUS_H
#define PLATFORM_HUB_CORE_HUBSTATUS_H

#include "platform/base/hxstatus.h"

namespace hub
{

/* What a request to the hub ends with: the code of its hx::Status, the status the host's
 * request service returns, and the trailer's status on the wire (docs/wire-format.md). */
enum RequestCode : int {
    kOk = 0,
    kBadArgument = 1,      /* a null text or out-parameter */
    kMalformedRequest = 2, /* the request is not well-formed, or not the request format */
    kBadQuery = 3,         /* a syntax error or a statement the hub does not run */
    kUnknownName = 4,      /* an unknown table or column */
    kHubFailure = 6,       /* the hub opened but the query could not be run on it */
    kNoMemory = 7,
    kNotAuthorized = 8, /* the user may not use the hub */
    kQueryTimeout = 9,  /* the query ran past its bound (hublimits.h) */
    /* What a hub's administration (HubWriter, hubstorage.h) ends with besides the codes
     * above. */
    kHubBusy = 10,      /* another writer held the hub past the writer's wait */
    kDuplicateKey = 11, /* a key twice: in the table, or twice in one batch */
    kUnknownKey = 12,   /* a key that an update names and the table does not hold */
    /* The hub cannot be reached: no hub at its location, or one that cannot be opened. The
     * host interface gives callers this value as HX_STATUS_HUB_UNREACHABLE; no other code
     * equals it. */
    kUnreachable = 0x7C4C804E
};

/* What parsing an answer ends with: the code of its hx::Status and the result of the host's
 * answer parsers. A type of its own, so that an answer code is never taken for a request
 * code of the same value: a function or field that holds one kind refuses the other, and
 * comparing the two is a compiler warning (-Wenum-compare, an error with HX_WERROR). */
enum AnswerCode : int {
    kAnswerOk = 0,
    kAnswerMalformed = 1,  /* not a well-formed answer, or truncated */
    kAnswerMismatch = 2,   /* rows or columns not of the asked number of columns */
    kAnswerNoMemory = 3,   /* memory ran out */
    kAnswerBadArgument = 4 /* a null text or out-parameter, or fewer than one column */
};

} // namespace hub

#endif /* PLATFORM_HUB_CORE_HUBSTATUS_H */
