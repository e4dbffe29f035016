// The command entry, listsystems: the command line, the record, the authorisation check and
// one of the two flows, then the end every path shares.

#include <new>

#include "host/hostsvc.h"
#include "vrx/cli/vrxclicodes.h"
#include "vrx/cli/vrxcliflow.h"
#include "vrx/cli/vrxclimemory.h"
#include "vrx/cli/vrxclioptions.h"
#include "vrx/cli/vrxclirecord.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

namespace
{

// The flow the command line asks for, once the user is authorised.
int runAuthorizedFlow(vrxcli::Command &cmd, const char *node)
{
    if (!getUserAuthorization()) {
        vrxcli::setMessage(cmd.msgBuf, vrxcli::kMsgNotAuthorized);
        return vrxcli::kCodeNotAuthorized;
    }
    return node != nullptr ? vrxcli::runNodeFlow(cmd, node) : vrxcli::runListingFlow(cmd);
}

} // namespace

extern "C" {

int listsystems(int argc, char **argv, char **msgBuf, char *response, int status,
                void *requestContext, char *completionFlag, char *queryReadyFlag,
                void *requestHandle)
{
    VRXCLI_TRACE_RESULT("listsystems");
    vrxcli::Command cmd{
        msgBuf,         response,       status,          {requestHandle, requestContext},
        completionFlag, queryReadyFlag, VRXCLI_TRACE_REF};
    int rc = 0;
    vrxcli::clearMessage(msgBuf);
    const vrxcli::CommandLine line = vrxcli::scanCommandLine(VRXCLI_TRACE_REF, argc, argv);
    vrxcli::publishFlags(line);

    try {
        vrxcli::CurrentRecord record;
        vrxcli::publishLists(argv, line);
        rc = runAuthorizedFlow(cmd, line.node);
    } catch (const std::bad_alloc &) {
        VRXCLI_ERROR("out of memory");
        rc = vrxcli::reportOutOfMemory(msgBuf, nullptr);
    }

    if (rc == 0) // the buffer still holds the last query
        vrxcli::clearMessage(msgBuf);
    *completionFlag = 'Y';
    *queryReadyFlag = 'N';
    VRXCLI_RETURN(rc);
}

} // extern "C"
