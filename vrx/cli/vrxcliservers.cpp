// Server validation: every server given with -s must connect to this hub, that is, at least
// one managed system reports through it.

#include <new>

#include "vrx/cli/vrxclicodes.h"
#include "vrx/cli/vrxclimemory.h"
#include "vrx/cli/vrxcliowners.h"
#include "vrx/cli/vrxcliqueries.h"
#include "vrx/cli/vrxclisend.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

extern "C" {

int validateServersList(char **msgBuf, char *completionFlag, char *response, void *requestHandle,
                        void *requestContext)
{
    VRXCLI_TRACE_RESULT("validateServersList");
    (void)completionFlag; // left alone, on every failure
    const vrxcli::RequestChannel channel{requestHandle, requestContext};
    try {
        const unsigned count = m_serversArray.getSize();
        for (unsigned i = 0; i < count; ++i) {
            VRX::CharStar server = m_serversArray[i].c_str();
            vrxcli::composeServerValidationQuery(msgBuf, server);
            int rc = vrxcli::sendQuery(VRXCLI_TRACE_REF, "issuing server validation request",
                                       msgBuf, channel, &response, nullptr);
            if (rc != 0)
                VRXCLI_RETURN(rc);

            vrxcli::ValueArray answer;
            int parsed = answer.parse(response, vrxcli::kOneColumn);
            if (parsed == 0 && answer.rows() > 0) {
                VRXCLI_DETAIL("server [%s] is valid", static_cast<char *>(server));
                continue;
            }
            if (parsed != 0)
                VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parsed);
            VRXCLI_ERROR("server [%s] is INVALID (does not connect to this hub)",
                         static_cast<char *>(server));
            // The message reference carries the name as typed.
            vrxcli::MsgText(msgBuf, vrxcli::MsgText::kReplace)
                .add(vrxcli::kMsgServerNotConnected)
                .addParam(server);
            VRXCLI_RETURN(vrxcli::kCodeConflict);
        }
        VRXCLI_RETURN(0);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, nullptr);
    }
}

} // extern "C"
