/*
 * The codes of the hub's hx::Status values (platform/base/hxstatus.h), in one place.
 *
 * They are observable: the host's request service returns the request codes as its status
 * and its answer parsers return the answer codes, so no value may change. 0 is success in
 * both lists. No code is 5: one caller of the answer parser reads 5 as success.
 */
#ifndef PLATFORM_HUB_CORE_HUBSTATUS_H
#define PLATFORM_HUB_CORE_HUBSTATUS_H

#include "platform/base/hxstatus.h"

namespace hub
{

/* What a request to the hub ends with. */
constexpr int kOk = 0;
constexpr int kBadArgument = 1;      /* a null text or out-parameter */
constexpr int kMalformedRequest = 2; /* the request is not well-formed, or not the request format */
constexpr int kBadQuery = 3;         /* a syntax error or a statement the hub does not run */
constexpr int kUnknownName = 4;      /* an unknown table or column */
constexpr int kHubFailure = 6;       /* the hub opened but the query could not be run on it */
constexpr int kNoMemory = 7;
constexpr int kNotAuthorized = 8; /* the user may not use the hub */
constexpr int kQueryTimeout = 9;  /* the query ran past its bound (hublimits.h) */
/* What a hub's administration (HubWriter, hubstorage.h) ends with besides the codes above. */
constexpr int kHubBusy = 10;      /* another writer held the hub past the writer's wait */
constexpr int kDuplicateKey = 11; /* a key twice: in the table, or twice in one batch */
constexpr int kUnknownKey = 12;   /* a key that an update names and the table does not hold */
/* The hub cannot be reached: no hub at its location, or one that cannot be opened. The host
 * interface gives callers this value as HX_STATUS_HUB_UNREACHABLE; no other code equals it. */
constexpr int kUnreachable = 0x7C4C804E;

/* What parsing an answer ends with. */
constexpr int kAnswerOk = 0;
constexpr int kAnswerMalformed = 1; /* not a well-formed answer, or truncated */
constexpr int kAnswerMismatch = 2;  /* rows or columns not of the asked number of columns */
constexpr int kAnswerNoMemory = 3;
constexpr int kAnswerBadArgument = 4; /* a null text or out-parameter, or fewer than one column */

} // namespace hub

#endif
