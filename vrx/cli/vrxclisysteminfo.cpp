// Managed-system information queries of the deployment family: setup operations compose
// one hub query each and record its query-type code; process operations read the answer
// into the current agent record. Values from the hub that do not fit their record field
// are treated like a missing answer, so no field is ever overrun or cut.

#include <cstdlib>
#include <cstring>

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

using vrxcli::copyToField;
using vrxcli::fitsField;
using vrxcli::MsgText;

// Leaves a message reference with one parameter: prefix + "@2@" + parameter + "@HP".
int failWithParam(char **msgBuf, char *completionFlag, const char *prefix, const char *param,
                  int rc) noexcept
{
    MsgText(msgBuf, MsgText::kReplace).add(prefix).addParam(param);
    *completionFlag = 'Y';
    return rc;
}

// The counterpart of failWithParam for a fixed reference. Both hand rc back, so a caller can leave
// the message, set the flag and return in one expression.
int failWithMessage(char **msgBuf, char *completionFlag, const char *reference, int rc) noexcept
{
    vrxcli::setMessage(msgBuf, reference);
    *completionFlag = 'Y';
    return rc;
}

} // namespace

extern "C" {

int setupGetManagedSystemInfoQuery(char **msgBuf, char *queryReadyFlag, char *completionFlag)
{
    VRXCLI_TRACE_RESULT("setupGetManagedSystemInfoQuery");
    try {
        if (!getUserAuthorization()) {
            failWithMessage(msgBuf, completionFlag, vrxcli::kMsgNotAuthorized,
                            vrxcli::kCodeNotAuthorized);
            *queryReadyFlag = 'Y'; // set on refusal too: the caller looks at the completion flag
            VRXCLI_RETURN(vrxcli::kCodeNotAuthorized);
        }
        if (!vrxcli::composeManagedSystemInfoQuery(msgBuf, m_currentAgentInfo->managedSystemName)) {
            *completionFlag = 'Y';
            VRXCLI_RETURN(vrxcli::kCodeFailed);
        }
        m_currentQueryType = GET_MANAGED_SYSTEM_INFO;
        *queryReadyFlag = 'Y';
        VRXCLI_RETURN(0);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag);
    }
}

// Composes the query for the agent with the record's product code on the record's host, so both
// fields must be filled first. There is no return value: success shows in the ready flag, which is
// never cleared here, so the caller must clear it before the call.
void setupGetAgentManagedSystemInfoQuery(char **msgBuf, char *queryReadyFlag)
{
    VRXCLI_TRACE("setupGetAgentManagedSystemInfoQuery");
    try {
        const AgentInfo &agent = *m_currentAgentInfo;
        VRX::String product(agent.productCode); // upper-cased for the query only
        product.toUpper();
        const VRX::CharStar upperProduct = product.c_str();
        if (!vrxcli::composeAgentManagedSystemInfoQuery(msgBuf, agent.hostName, upperProduct))
            return;
        m_currentQueryType = GET_AGENT_MANAGED_SYSTEM_INFO;
        VRXCLI_DETAIL("GET_AGENT_MANAGED_SYSTEM_INFO QUERY = [%s]", *msgBuf);
        *queryReadyFlag = 'Y';
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(msgBuf);
    }
}

// Reports like the other void setup, through the ready flag; a query that does not fit leaves that
// flag and the query type untouched.
void setupGetSystemsManagedByAgent(char **msgBuf, char *queryReadyFlag, const char *agentName)
{
    VRXCLI_TRACE("setupGetSystemsManagedByAgent");
    try {
        if (!vrxcli::composeSystemsManagedByAgentQuery(msgBuf, agentName))
            return;
        m_currentQueryType = GET_SYSTEMS_MANAGED_BY_AGENT;
        *queryReadyFlag = 'Y';
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(msgBuf);
    }
}

int processGetManagedSystemInfoQuery(const char *response, char **msgBuf, char *queryReadyFlag,
                                     char *completionFlag)
{
    VRXCLI_TRACE_RESULT("processGetManagedSystemInfoQuery");
    try {
        VRXCLI_DETAIL("GET_MANAGED_SYSTEM_INFO QUERY RESPONSE = [%s]", response);
        AgentInfo &agent = *m_currentAgentInfo;

        vrxcli::ValueArray answer;
        const int status = answer.parse(response, vrxcli::kManagedSystemColumns);
        if (status != 0) {
            VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", status);
            VRXCLI_RETURN(failWithParam(msgBuf, completionFlag, vrxcli::kMsgNoSuchSystem,
                                        agent.managedSystemName, vrxcli::kCodeNoRow));
        }
        if (answer.rows() == 0) {
            VRXCLI_ERROR("parseSoapResponseIntoArray returned 0 rows");
            VRXCLI_RETURN(failWithParam(msgBuf, completionFlag, vrxcli::kMsgNoSuchSystem,
                                        agent.managedSystemName, vrxcli::kCodeNoRow));
        }
        const char *product = answer.at(0, vrxcli::kSystemProductColumn);
        const char *hostaddr = answer.at(0, vrxcli::kSystemHostaddrColumn);
        const char *online = answer.at(0, vrxcli::kSystemOnlineColumn);
        const char *version = answer.at(0, vrxcli::kSystemVersionColumn);
        if (!fitsField(product, sizeof agent.productCode) ||
            !fitsField(version, sizeof agent.version)) {
            VRXCLI_ERROR("PRODUCT or VERSION of [%s] too long for the agent record",
                         agent.managedSystemName);
            VRXCLI_RETURN(failWithParam(msgBuf, completionFlag, vrxcli::kMsgNoSuchSystem,
                                        agent.managedSystemName, vrxcli::kCodeNoRow));
        }
        copyToField(agent.productCode, product);
        agent.onlineFlag = online[0];
        copyToField(agent.version, version);

        // The status of the child-value extraction is not looked at: without a text the row's
        // HOSTADDR value is searched instead.
        vrxcli::HeapText hostName;
        parseChildValueFromSoapResponse(vrxcli::kHostaddrElement, vrxcli::kHostNameChild, response,
                                        hostName.slot());
        // Its only failure is running out of memory.
        if (!hostName && getHostnameFromHostaddrResponse(hostaddr, hostName.slot()) != 0)
            throw std::bad_alloc();
        if (!hostName || !vrxcli::usableHostName(hostName.get())) {
            if (hostName && !fitsField(hostName.get(), sizeof agent.hostName))
                VRXCLI_ERROR("host name of %zu characters too long for the agent record",
                             std::strlen(hostName.get()));
            else if (hostName)
                VRXCLI_ERROR("host name [%s] holds the hub's wildcard", hostName.get());
            VRXCLI_DETAIL("hostname returned NULL");
            VRXCLI_RETURN(
                failWithMessage(msgBuf, completionFlag, vrxcli::kMsgFailure, vrxcli::kCodeFailed));
        }
        copyToField(agent.hostName, hostName.get());

        if (!vrxcli::composeManagedOsInfoQuery(msgBuf, agent.hostName)) {
            *completionFlag = 'Y';
            VRXCLI_RETURN(vrxcli::kCodeFailed);
        }
        m_currentQueryType = GET_MANAGED_OS_INFO;
        *queryReadyFlag = 'Y';
        VRXCLI_DETAIL("GET_MANAGED_OS_INFO QUERY = [%s]", *msgBuf);
        VRXCLI_RETURN(0);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag);
    }
}

int processGetManagedOSInfoQuery(const char *response, char **msgBuf, char * /*queryReadyFlag*/,
                                 char *completionFlag, const char *msgPrefix)
{
    VRXCLI_TRACE_RESULT("processGetManagedOSInfoQuery");
    try {
        VRXCLI_DETAIL("SOAP RESPONSE = [%s]", response);
        AgentInfo &agent = *m_currentAgentInfo;

        vrxcli::ValueArray answer;
        const int status = answer.parse(response, vrxcli::kOneColumn);
        const int kParsedWithNotice = 5; // the host's parse status that still delivers rows
        if (status != 0 && status != kParsedWithNotice) {
            VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", status);
            VRXCLI_RETURN(
                failWithMessage(msgBuf, completionFlag, vrxcli::kMsgFailure, vrxcli::kCodeFailed));
        }
        if (answer.rows() == 0 || !fitsField(answer.at(0, 0), sizeof agent.nodeId)) {
            if (answer.rows() != 0)
                VRXCLI_ERROR("NODE too long for the agent record");
            VRXCLI_ERROR("NO OS AGENT RETURNED");
            MsgText message(msgBuf, MsgText::kReplace);
            message.add(msgPrefix != nullptr ? msgPrefix : "").add(vrxcli::kReferenceSeverity);
            *completionFlag = 'Y';
            VRXCLI_RETURN(message.ok() ? vrxcli::kCodeConflict : vrxcli::kCodeFailed);
        }
        copyToField(agent.nodeId, answer.at(0, 0));
        VRXCLI_RETURN(status);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag);
    }
}

int processGetAgentManagedSystemInfoQuery(const char *response, char **msgBuf,
                                          char * /*queryReadyFlag*/, char *completionFlag)
{
    VRXCLI_TRACE_RESULT("processGetAgentManagedSystemInfoQuery");
    try {
        VRXCLI_DETAIL("SOAP RESPONSE = [%s]", response);
        AgentInfo &agent = *m_currentAgentInfo;

        vrxcli::ValueArray answer;
        const int status = answer.parse(response, vrxcli::kAgentColumns);
        if (status != 0)
            VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", status);
        bool usable = status == 0 && answer.rows() > 0;
        if (usable &&
            (!fitsField(answer.at(0, vrxcli::kAgentNodeColumn), sizeof agent.managedSystemName) ||
             !fitsField(answer.at(0, vrxcli::kAgentVersionColumn), sizeof agent.version))) {
            VRXCLI_ERROR("NODE or VERSION too long for the agent record");
            usable = false;
        }
        if (!usable) {
            VRXCLI_ERROR("NO AGENT RETURNED");
            VRXCLI_RETURN(failWithParam(msgBuf, completionFlag, vrxcli::kMsgNoAgentOfProduct,
                                        agent.productCode, vrxcli::kCodeNoRow));
        }
        copyToField(agent.managedSystemName, answer.at(0, vrxcli::kAgentNodeColumn));
        agent.onlineFlag = answer.at(0, vrxcli::kAgentOnlineColumn)[0];
        copyToField(agent.version, answer.at(0, vrxcli::kAgentVersionColumn));
        VRXCLI_RETURN(0);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag);
    }
}

// Builds the list in the record: its own system name first, then the systems in the answer. With
// the name SYS1 and the rows SYS2 and SYS3 it becomes "SYS1, SYS2, SYS3". A failed parse is no
// error to the caller: the list keeps just the first name and the result is 0.
int processGetSystemsManagedByAgent(const char *response, char ** /*msgBuf*/,
                                    char * /*queryReadyFlag*/, char * /*completionFlag*/)
{
    VRXCLI_TRACE_RESULT("processGetSystemsManagedByAgent");
    try {
        AgentInfo &agent = *m_currentAgentInfo;
        VRXCLI_DETAIL("GET_SYSTEMS_MANAGED_BY_AGENT QUERY RESPONSE = [%s]", response);
        VRXCLI_DETAIL("msn = [%s]", agent.managedSystemName);

        static_assert(sizeof agent.managedSystemName <= sizeof agent.managedSystemList,
                      "a managed-system name always fits the list");
        // The cap keeps length below the size of the name field, so by the assertion above the
        // terminator written at that index stays inside the list.
        std::size_t length = strnlen(agent.managedSystemName, sizeof agent.managedSystemName - 1);
        std::memcpy(agent.managedSystemList, agent.managedSystemName, length);
        agent.managedSystemList[length] = '\0';
        VRXCLI_DETAIL("appending managed system [%s]", agent.managedSystemList);

        vrxcli::ValueArray answer;
        const int status = answer.parse(response, vrxcli::kOneColumn);
        if (status != 0) {
            VRXCLI_DETAIL("parseSoapResponseIntoArray failed, retCode = [%d]", status);
            VRXCLI_DETAIL("No managed systems returned for [%s]", agent.managedSystemName);
            VRXCLI_RETURN(0);
        }
        // Whole names only: the list ends before the first name that would not fit.
        for (int row = 0; row < answer.rows(); ++row) {
            const char *node = answer.at(row, 0);
            const std::size_t nodeLength = std::strlen(node);
            // The final terminator is not counted as room. In a list of 20 bytes holding 10
            // characters, room is 9: a name of 7 plus the separator fits exactly, one of 8 does
            // not. Since length stays below the list's size, the unsigned subtraction cannot wrap.
            const std::size_t room = sizeof agent.managedSystemList - 1 - length;
            if (nodeLength + 2 > room) {
                VRXCLI_ERROR("managed system list full, [%s] and the systems after it left out",
                             node);
                break;
            }
            VRXCLI_DETAIL("appending managed system [%s]", node);
            std::memcpy(agent.managedSystemList + length, ", ", 2);
            // The extra byte copies the terminator, so the list is a complete string after each
            // pass and the loop can stop at any row.
            std::memcpy(agent.managedSystemList + length + 2, node, nodeLength + 1);
            length += 2 + nodeLength;
        }
        if (answer.rows() == 0)
            VRXCLI_DETAIL("No managed systems returned for [%s]", agent.managedSystemName);
        else
            VRXCLI_DETAIL("managed system list for [%s] = [%s]", agent.managedSystemName,
                          agent.managedSystemList);
        VRXCLI_RETURN(0);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(nullptr, nullptr);
    }
}

int isManagedSystemOnline(const char *response, int *online, int columns, int onlineColumn)
{
    VRXCLI_TRACE_RESULT("isManagedSystemOnline");
    try {
        VRXCLI_DETAIL("SOAP RESPONSE = [%s]", response);
        *online = 0;
        if (columns < 1 || onlineColumn < 0 || onlineColumn >= columns) {
            VRXCLI_ERROR("online column %d outside the %d columns", onlineColumn, columns);
            VRXCLI_RETURN(vrxcli::kCodeFailed);
        }
        vrxcli::ValueArray answer;
        const int status = answer.parse(response, columns);
        if (status != 0) {
            VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", status);
            VRXCLI_RETURN(vrxcli::kCodeFailed);
        }
        if (answer.rows() == 0) {
            VRXCLI_ERROR("NO SYSTEMS RETURNED");
            VRXCLI_RETURN(vrxcli::kCodeFailed);
        }
        *online = answer.at(0, onlineColumn)[0] == 'Y' ? 1 : 0;
        VRXCLI_RETURN(0);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(nullptr, nullptr);
    }
}

// Returns 1 when the one-column answer has at least one row, otherwise 0. A failed parse also
// gives 0, so the result cannot tell an absent entity from an unreadable answer; the trace can.
int doesEntityExist(const char *response)
{
    VRXCLI_TRACE_RESULT("doesEntityExist");
    VRXCLI_DETAIL("RESPONSE = [%s]", response);
    int exists = 0;
    {
        vrxcli::ValueArray answer;
        const int status = answer.parse(response, vrxcli::kOneColumn);
        if (status != 0)
            VRXCLI_ERROR("parseSoapResponseIntoArray failed!");
        else if (answer.rows() > 0)
            exists = 1;
        VRXCLI_DETAIL("freeing memory allocated for value array");
    }
    VRXCLI_RETURN(exists);
}

} // extern "C"
