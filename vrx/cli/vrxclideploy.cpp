// Deployment status: the query for one deployment command's row of VRX.VRXDPLY, and the
// report of a deployment controller message whose parameters arrive as one text.

#include <cstdlib>
#include <cstring>

#include "host/hostsvc.h"
#include "vrx/cli/vrxclimemory.h"
#include "vrx/cli/vrxclimsgkeys.h"
#include "vrx/cli/vrxcliowners.h"
#include "vrx/cli/vrxcliqueries.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

namespace
{

const char *const kParamTraceFormats[vrxcli::ParamCopies::kMaxParams] = {
    "param 1 = [%s]", "param 2 = [%s]", "param 3 = [%s]", "param 4 = [%s]", "param 5 = [%s]",
};

} // namespace

extern "C" {

void createDeployTableQuery(char **msgBuf, const char *command)
{
    VRXCLI_TRACE("createDeployTableQuery");
    // The command is the caller's query fragment in its final form, written as it is. A text
    // that does not fit leaves "099E@S" in place of the query.
    vrxcli::composeDeployStatusQuery(msgBuf, *m_currentAgentInfo, command);
}

void displayDeploymentErrorMessage(const char *key, char *params)
{
    VRXCLI_TRACE("displayDeploymentErrorMessage");
    try {
        // strtok_r skips leading, trailing and repeated commas, so no parameter is empty, and
        // overwrites the comma that ends each parameter taken with a NUL.
        vrxcli::ParamCopies copies;
        char *rest = nullptr;
        for (char *param = params != nullptr ? strtok_r(params, ",", &rest) : nullptr;
             param != nullptr; param = copies.full() ? nullptr : strtok_r(nullptr, ",", &rest)) {
            if (!copies.add(param)) {
                VRXCLI_ERROR("out of memory copying message parameters");
                return;
            }
            VRXCLI_DETAIL(kParamTraceFormats[copies.count() - 1], param);
        }
        if (copies.count() == 0)
            displayCliXmlMsg(key, nullptr, vrxcli::kControllerMessageFile, 0);
        else
            displayCliXmlMsg(key, copies.list(), vrxcli::kControllerMessageFile, copies.count());
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(nullptr);
    }
}

} // extern "C"
