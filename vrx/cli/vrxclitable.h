/*
 * The managed-system table (displayInfo, vrxclitable.cpp) and the step it shares with the
 * subnode expansion: reading a listing answer, or showing what stands in for it.
 */
#ifndef VRX_CLI_VRXCLITABLE_H
#define VRX_CLI_VRXCLITABLE_H

#include "vrx/cli/vrxcliowners.h"
#include "vrx/cli/vrxclitrace.h"

namespace vrxcli
{

/* Parses the listing answer `response` into `answer` (kListingColumns values a row) and
 * returns true when it has rows. Otherwise it writes, under the caller's unit `trace`:
 *  - a parse status other than 0: trace (error) "parseSoapResponseIntoArray failed,
 *    retCode = [%d]", then the nothing-found message; *rc becomes that status;
 *  - no rows: trace (error) "parseSoapResponseIntoArray returned 0 rows", then the
 *    nothing-found message when product types were asked for (*rc becomes 0), else
 *    "099E@S" and the completion flag 'Y' (*rc becomes 8).
 * Throws std::bad_alloc (the nothing-found message). */
bool readListingAnswer(const TraceRef &trace, ValueArray &answer, const char *response,
                       char **msgBuf, char *completionFlag, int *rc);

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLITABLE_H */
