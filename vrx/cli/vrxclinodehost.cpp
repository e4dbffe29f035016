// Node host resolution: the host-name query of a node's operating-system agents and the
// reading of its answer into the current agent record.

#include <cstring>
#include <new>

#include "host/hostsvc.h"
#include "vrx/cli/vrxclicodes.h"
#include "vrx/cli/vrxclimemory.h"
#include "vrx/cli/vrxcliowners.h"
#include "vrx/cli/vrxcliqueries.h"
#include "vrx/cli/vrxclirecord.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

namespace
{

// The failure message of the node host lookup: prefix, kReferenceSeverity, the node as its
// parameter.
void reportNoHostname(char **msgBuf, char *completionFlag, const char *msgPrefix)
{
    // With the prefix "004E" the reference begins "004E@S", the same text as kMsgNoHostForNode.
    // The node is read from the current agent record, so nodeId must be filled before the lookup.
    vrxcli::MsgText(msgBuf, vrxcli::MsgText::kReplace)
        .add(msgPrefix != nullptr ? msgPrefix : "")
        .add(vrxcli::kReferenceSeverity)
        .addParam(m_currentAgentInfo->nodeId);
    *completionFlag = 'Y';
}

} // namespace

extern "C" {

// Composes the query into the message buffer for the node already in the current agent record;
// sending it is left to the caller. Success sets the query-ready flag, a failure the completion
// flag. Neither is reset here, so the caller must clear them beforehand.
int setupGetNodeHostnameQuery(char **msgBuf, char *queryReadyFlag, char *completionFlag)
{
    VRXCLI_TRACE_RESULT("setupGetNodeHostnameQuery");
    int rc = 0;
    try {
        if (getUserAuthorization()) {
            vrxcli::composeHostaddrQuery(msgBuf, m_currentAgentInfo->nodeId);
            // The outcome is read back from the message buffer, the same place where the query was
            // composed.
            if (vrxcli::compositionFailed(msgBuf)) {
                *completionFlag = 'Y';
                rc = vrxcli::kCodeFailed;
            } else {
                // Set only once the query is ready, so a refused or failed setup leaves the
                // earlier query type in place.
                m_currentQueryType = GET_NODE_HOSTNAME;
                *queryReadyFlag = 'Y';
            }
        } else {
            vrxcli::setMessage(msgBuf, vrxcli::kMsgNotAuthorized);
            *completionFlag = 'Y';
            rc = vrxcli::kCodeNotAuthorized;
        }
        VRXCLI_DETAIL("GET_NODE_HOSTNAME QUERY = [%s]", *msgBuf);
        VRXCLI_RETURN(rc);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag);
    }
}

// Looks for the host name in two ways: as a child value of the answer, then, if that gives no
// text, inside the first value of the answer's first row. Returns 0 with the name in the record's
// hostName, kCodeNoRow when the child lookup itself fails, and kCodeFailed when neither way gives
// a usable name.
int processGetNodeHostnameQuery(const char *response, char **msgBuf, char *queryReadyFlag,
                                char *completionFlag, const char *msgPrefix)
{
    VRXCLI_TRACE_RESULT("processGetNodeHostnameQuery");
    (void)queryReadyFlag;
    try {
        VRXCLI_DETAIL("GET_NODE_HOSTNAME QUERY RESPONSE = [%s]",
                      response != nullptr ? response : "");

        vrxcli::HeapText hostName;
        int rc = parseChildValueFromSoapResponse(vrxcli::kHostaddrElement, vrxcli::kHostNameChild,
                                                 response, hostName.slot());
        if (rc != 0) {
            VRXCLI_ERROR("parseChildValueFromSoapResponse failed, rc=%d", rc);
            reportNoHostname(msgBuf, completionFlag, msgPrefix);
            VRXCLI_RETURN(vrxcli::kCodeNoRow);
        }

        // Declared outside the block below because found may point into it after the parsed rows
        // are released.
        vrxcli::HeapText fromRows;
        // The child lookup succeeded but delivered no text. Failures in here are only traced;
        // fromRows then stays empty and the common report at the end handles them.
        if (!hostName) {
            vrxcli::ValueArray answer;
            int parsed = answer.parse(response, vrxcli::kOneColumn);
            if (parsed != 0) {
                VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parsed);
            } else if (answer.rows() <= 0) {
                VRXCLI_ERROR("parseSoapResponseIntoArray returned 0 rows");
            } else {
                // Its only failure is running out of memory.
                if (getHostnameFromHostaddrResponse(answer.at(0, 0), fromRows.slot()) != 0)
                    throw std::bad_alloc();
                if (!fromRows)
                    VRXCLI_ERROR("parsed host name returned NULL");
            }
        }

        // At most one of the two holds a text, since fromRows is filled only when hostName is
        // empty.
        const char *found = hostName ? hostName.get() : fromRows.get();
        // A host name too long for the record counts as none (it is never cut), and so does
        // one that holds the hub's wildcard.
        if (found != nullptr && std::strchr(found, vrxcli::kHubWildcard) != nullptr)
            VRXCLI_ERROR("host name [%.64s] holds the hub's wildcard", found);
        else if (found != nullptr && vrxcli::copyToField(m_currentAgentInfo->hostName, found))
            VRXCLI_RETURN(0);

        VRXCLI_DETAIL("hostname returned NULL");
        reportNoHostname(msgBuf, completionFlag, msgPrefix);
        VRXCLI_RETURN(vrxcli::kCodeFailed);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag);
    }
}

// Returns 0 also when no name is found, leaving *hostName untouched, so the caller must set it to
// null beforehand and test it afterwards. A delivered text belongs to the caller, who releases it
// with free.
int getHostnameFromHostaddrResponse(const char *hostaddr, char **hostName)
{
    VRXCLI_TRACE_RESULT("getHostnameFromHostaddrResponse");
    try {
        VRXCLI_DETAIL("hostaddr string = [%s]", hostaddr != nullptr ? hostaddr : "");

        VRX::String value(hostaddr);
        int start = value.find(VRX::String(vrxcli::kHostNameStart), 0);
        int end = value.find(VRX::String(vrxcli::kHostNameEnd), 0);
        // Both searches start at 0, so an end marker that first occurs before the start marker
        // counts as no name.
        if (start < 0 || end < 0 || end <= start)
            VRXCLI_RETURN(0);

        // The name lies between the markers: with a start marker of 4 characters found at 10 and
        // the end marker at 20, nameStart is 14 and the length 6.
        const int nameStart = start + static_cast<int>(std::strlen(vrxcli::kHostNameStart));
        VRX::String name = value.substr(nameStart, end - nameStart);
        VRX::CharStar text = name.c_str();
        // Only a name that fits the record's hostName field and holds no wildcard is
        // delivered.
        if (!vrxcli::usableHostName(text))
            VRXCLI_RETURN(0);

        *hostName = vrxcli::duplicate(text);
        // The copy's result needs no check, as usableHostName has already accepted the length.
        if (m_currentAgentInfo != nullptr)
            vrxcli::copyToField(m_currentAgentInfo->hostName, *hostName);
        VRXCLI_DETAIL("Hostname = [%s]", *hostName);
        VRXCLI_RETURN(0);
    } catch (const std::bad_alloc &) { // nothing is delivered
        // There is no buffer or flag to report through; processGetNodeHostnameQuery turns the
        // non-zero result back into std::bad_alloc, and its own handler leaves the message.
        VRXCLI_RETURN_OUT_OF_MEMORY(nullptr, nullptr);
    }
}

} // extern "C"
