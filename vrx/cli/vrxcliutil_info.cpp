// Managed-system information queries of the deployment family: setup operations compose
// one hub query each and record its query-type code; process operations read the answer
// into the current agent record. Values from the hub that do not fit their record field
// are treated like a missing answer, so no field is ever overrun or cut.

#include <cstdlib>
#include <cstring>

#include "host/hostsvc.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

namespace {

using vrxcli::MsgText;

const char kOsAgentProducts[] = "WV,YB,KP";
// The host-address pattern around a host name; the entities stand for '<' and '>' because
// the query travels inside an XML request, the asterisks are the hub's wildcards.
const char kHostPatternStart[] = "*&lt;NM&gt;";
const char kHostPatternEnd[] = "&lt;/NM&gt;*'";

// A parsed answer, released with deleteValuesArray when the scope ends.
class ParsedAnswer {
public:
    ParsedAnswer() noexcept = default;
    ~ParsedAnswer()
    {
        if (values_ != nullptr)
            deleteValuesArray(values_, rows_ * columns_);
    }
    ParsedAnswer(const ParsedAnswer &) = delete;
    ParsedAnswer &operator=(const ParsedAnswer &) = delete;

    // Parses `response` into rows of `columns` values; the parser's status.
    int parse(const char *response, int columns) noexcept
    {
        columns_ = columns;
        return parseSoapResponseIntoArray(response, &rows_, columns, &values_);
    }

    int rows() const noexcept { return values_ != nullptr ? rows_ : 0; }

    // The value in `column` of `row`; a missing value reads as the empty text.
    const char *at(int row, int column) const noexcept
    {
        const char *value = values_[row * columns_ + column];
        return value != nullptr ? value : "";
    }

private:
    char **values_ = nullptr;
    int rows_ = 0;
    int columns_ = 0;
};

// A malloc'ed text received from a host service, freed when the scope ends.
class HeapText {
public:
    explicit HeapText(char *text) noexcept : text_(text) {}
    ~HeapText() { std::free(text_); }
    HeapText(const HeapText &) = delete;
    HeapText &operator=(const HeapText &) = delete;
    const char *get() const noexcept { return text_; }

private:
    char *text_;
};

// True when `value` and its terminator fit into `field`.
template <std::size_t N> bool fits(const char (&)[N], const char *value) noexcept
{
    return strnlen(value, N) < N;
}

// Copies `value` into `field`; the caller has checked that it fits.
template <std::size_t N> void store(char (&field)[N], const char *value) noexcept
{
    std::memcpy(field, value, strnlen(value, N - 1) + 1);
}

// Leaves a message reference with one parameter: prefix + "@2@" + parameter + "@HP".
int failWithParam(char **msgBuf, char *completionFlag, const char *prefix, const char *param,
                  int rc) noexcept
{
    MsgText(msgBuf, MsgText::kReplace).add(prefix).add("@2@").add(param).add("@HP");
    *completionFlag = 'Y';
    return rc;
}

int failWithMessage(char **msgBuf, char *completionFlag, const char *reference, int rc) noexcept
{
    vrxcli::setMessage(msgBuf, reference);
    *completionFlag = 'Y';
    return rc;
}

// True when a text of MsgText or of a clause builder did not fit and "099E@S" stands in
// place of the query.
bool queryDidNotFit(char **msgBuf) noexcept
{
    return std::strcmp(*msgBuf, vrxcli::kMsgFailure) == 0;
}

// The code 2 query: the operating-system agents on the record's host.
bool composeManagedOsInfoQuery(char **msgBuf, const AgentInfo &agent)
{
    MsgText query(msgBuf, MsgText::kReplace);
    query.add("SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '")
        .add(kHostPatternStart)
        .addQuoted(agent.hostName)
        .add(kHostPatternEnd);
    if (!query.ok())
        return false;
    appendProductTypesQuery(kOsAgentProducts, msgBuf);
    return !queryDidNotFit(msgBuf);
}

} // namespace

extern "C" {

int setupGetManagedSystemInfoQuery(char **msgBuf, char *queryReadyFlag, char *completionFlag)
{
    VRXCLI_TRACE_RESULT("setupGetManagedSystemInfoQuery");
    if (!getUserAuthorization()) {
        failWithMessage(msgBuf, completionFlag, "001E@S", 2);
        *queryReadyFlag = 'Y'; // set on refusal too: the caller looks at the completion flag
        VRXCLI_RETURN(2);
    }
    MsgText query(msgBuf, MsgText::kReplace);
    query.add("SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM Q7SRV.INODESTS")
        .add(" WHERE NODE='")
        .addQuoted(m_currentAgentInfo->managedSystemName)
        .add("'");
    if (!query.ok()) {
        *completionFlag = 'Y';
        VRXCLI_RETURN(8);
    }
    m_currentQueryType = GET_MANAGED_SYSTEM_INFO;
    *queryReadyFlag = 'Y';
    VRXCLI_RETURN(0);
}

void setupGetAgentManagedSystemInfoQuery(char **msgBuf, char *queryReadyFlag)
{
    VRXCLI_TRACE("setupGetAgentManagedSystemInfoQuery");
    const AgentInfo &agent = *m_currentAgentInfo;
    VRX::String product(agent.productCode); // upper-cased for the query only
    product.toUpper();
    const VRX::CharStar upperProduct = product.c_str();
    MsgText query(msgBuf, MsgText::kReplace);
    query.add("SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '")
        .add(kHostPatternStart)
        .addQuoted(agent.hostName)
        .add(kHostPatternEnd)
        .add(" AND PRODUCT = '")
        .addQuoted(upperProduct)
        .add("'");
    if (!query.ok())
        return;
    m_currentQueryType = GET_AGENT_MANAGED_SYSTEM_INFO;
    VRXCLI_DETAIL("GET_AGENT_MANAGED_SYSTEM_INFO QUERY = [%s]", *msgBuf);
    *queryReadyFlag = 'Y';
}

void setupGetSystemsManagedByAgent(char **msgBuf, char *queryReadyFlag, const char *agentName)
{
    VRXCLI_TRACE("setupGetSystemsManagedByAgent");
    MsgText query(msgBuf, MsgText::kReplace);
    query.add("SELECT NODE FROM Q7SRV.INODESTS")
        .add(" WHERE THRUNODE='")
        .addQuoted(agentName != nullptr ? agentName : "")
        .add("'");
    if (!query.ok())
        return;
    m_currentQueryType = GET_SYSTEMS_MANAGED_BY_AGENT;
    *queryReadyFlag = 'Y';
}

int processGetManagedSystemInfoQuery(const char *response, char **msgBuf, char *queryReadyFlag,
                                     char *completionFlag)
{
    VRXCLI_TRACE_RESULT("processGetManagedSystemInfoQuery");
    VRXCLI_DETAIL("GET_MANAGED_SYSTEM_INFO QUERY RESPONSE = [%s]", response);
    AgentInfo &agent = *m_currentAgentInfo;

    ParsedAnswer answer;
    const int status = answer.parse(response, 5);
    if (status != 0) {
        VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", status);
        VRXCLI_RETURN(
            failWithParam(msgBuf, completionFlag, "005E@S", agent.managedSystemName, 9));
    }
    if (answer.rows() == 0) {
        VRXCLI_ERROR("parseSoapResponseIntoArray returned 0 rows");
        VRXCLI_RETURN(
            failWithParam(msgBuf, completionFlag, "005E@S", agent.managedSystemName, 9));
    }
    const char *product = answer.at(0, 0);
    const char *hostaddr = answer.at(0, 1);
    const char *online = answer.at(0, 2);
    const char *version = answer.at(0, 3);
    if (!fits(agent.productCode, product) || !fits(agent.version, version)) {
        VRXCLI_ERROR("PRODUCT or VERSION of [%s] too long for the agent record",
                     agent.managedSystemName);
        VRXCLI_RETURN(
            failWithParam(msgBuf, completionFlag, "005E@S", agent.managedSystemName, 9));
    }
    store(agent.productCode, product);
    agent.onlineFlag = online[0];
    store(agent.version, version);

    // The status of the child-value extraction is not looked at: without a text the row's
    // HOSTADDR value is searched instead.
    char *found = nullptr;
    parseChildValueFromSoapResponse("HOSTADDR", "NM", response, &found);
    if (found == nullptr)
        getHostnameFromHostaddrResponse(hostaddr, &found);
    const HeapText hostName(found);
    if (hostName.get() == nullptr || !fits(agent.hostName, hostName.get())) {
        if (hostName.get() != nullptr)
            VRXCLI_ERROR("host name of %zu characters too long for the agent record",
                         std::strlen(hostName.get()));
        VRXCLI_DETAIL("hostname returned NULL");
        VRXCLI_RETURN(failWithMessage(msgBuf, completionFlag, vrxcli::kMsgFailure, 8));
    }
    store(agent.hostName, hostName.get());

    if (!composeManagedOsInfoQuery(msgBuf, agent)) {
        *completionFlag = 'Y';
        VRXCLI_RETURN(8);
    }
    m_currentQueryType = GET_MANAGED_OS_INFO;
    *queryReadyFlag = 'Y';
    VRXCLI_DETAIL("GET_MANAGED_OS_INFO QUERY = [%s]", *msgBuf);
    VRXCLI_RETURN(0);
}

int processGetManagedOSInfoQuery(const char *response, char **msgBuf, char * /*queryReadyFlag*/,
                                 char *completionFlag, const char *msgPrefix)
{
    VRXCLI_TRACE_RESULT("processGetManagedOSInfoQuery");
    VRXCLI_DETAIL("SOAP RESPONSE = [%s]", response);
    AgentInfo &agent = *m_currentAgentInfo;

    ParsedAnswer answer;
    const int status = answer.parse(response, 1);
    const int kParsedWithNotice = 5; // the host's parse status that still delivers rows
    if (status != 0 && status != kParsedWithNotice) {
        VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", status);
        VRXCLI_RETURN(failWithMessage(msgBuf, completionFlag, vrxcli::kMsgFailure, 8));
    }
    if (answer.rows() == 0 || !fits(agent.nodeId, answer.at(0, 0))) {
        if (answer.rows() != 0)
            VRXCLI_ERROR("NODE too long for the agent record");
        VRXCLI_ERROR("NO OS AGENT RETURNED");
        MsgText message(msgBuf, MsgText::kReplace);
        message.add(msgPrefix != nullptr ? msgPrefix : "").add("@S");
        *completionFlag = 'Y';
        VRXCLI_RETURN(message.ok() ? 6 : 8);
    }
    store(agent.nodeId, answer.at(0, 0));
    VRXCLI_RETURN(status);
}

int processGetAgentManagedSystemInfoQuery(const char *response, char **msgBuf,
                                          char * /*queryReadyFlag*/, char *completionFlag)
{
    VRXCLI_TRACE_RESULT("processGetAgentManagedSystemInfoQuery");
    VRXCLI_DETAIL("SOAP RESPONSE = [%s]", response);
    AgentInfo &agent = *m_currentAgentInfo;

    ParsedAnswer answer;
    const int status = answer.parse(response, 3);
    if (status != 0)
        VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", status);
    bool usable = status == 0 && answer.rows() > 0;
    if (usable && (!fits(agent.managedSystemName, answer.at(0, 0)) ||
                   !fits(agent.version, answer.at(0, 2)))) {
        VRXCLI_ERROR("NODE or VERSION too long for the agent record");
        usable = false;
    }
    if (!usable) {
        VRXCLI_ERROR("NO AGENT RETURNED");
        VRXCLI_RETURN(failWithParam(msgBuf, completionFlag, "013E@S", agent.productCode, 9));
    }
    store(agent.managedSystemName, answer.at(0, 0));
    agent.onlineFlag = answer.at(0, 1)[0];
    store(agent.version, answer.at(0, 2));
    VRXCLI_RETURN(0);
}

int processGetSystemsManagedByAgent(const char *response, char ** /*msgBuf*/,
                                    char * /*queryReadyFlag*/, char * /*completionFlag*/)
{
    VRXCLI_TRACE_RESULT("processGetSystemsManagedByAgent");
    AgentInfo &agent = *m_currentAgentInfo;
    VRXCLI_DETAIL("GET_SYSTEMS_MANAGED_BY_AGENT QUERY RESPONSE = [%s]", response);
    VRXCLI_DETAIL("msn = [%s]", agent.managedSystemName);

    static_assert(sizeof agent.managedSystemName <= sizeof agent.managedSystemList,
                  "a managed-system name always fits the list");
    std::size_t length = strnlen(agent.managedSystemName, sizeof agent.managedSystemName - 1);
    std::memcpy(agent.managedSystemList, agent.managedSystemName, length);
    agent.managedSystemList[length] = '\0';
    VRXCLI_DETAIL("appending managed system [%s]", agent.managedSystemList);

    ParsedAnswer answer;
    const int status = answer.parse(response, 1);
    if (status != 0) {
        VRXCLI_DETAIL("parseSoapResponseIntoArray failed, retCode = [%d]", status);
        VRXCLI_DETAIL("No managed systems returned for [%s]", agent.managedSystemName);
        VRXCLI_RETURN(0);
    }
    // Whole names only: the list ends before the first name that would not fit.
    for (int row = 0; row < answer.rows(); ++row) {
        const char *node = answer.at(row, 0);
        const std::size_t nodeLength = std::strlen(node);
        const std::size_t room = sizeof agent.managedSystemList - 1 - length;
        if (nodeLength + 2 > room) {
            VRXCLI_ERROR("managed system list full, [%s] and the systems after it left out",
                         node);
            break;
        }
        VRXCLI_DETAIL("appending managed system [%s]", node);
        std::memcpy(agent.managedSystemList + length, ", ", 2);
        std::memcpy(agent.managedSystemList + length + 2, node, nodeLength + 1);
        length += 2 + nodeLength;
    }
    if (answer.rows() == 0)
        VRXCLI_DETAIL("No managed systems returned for [%s]", agent.managedSystemName);
    else
        VRXCLI_DETAIL("managed system list for [%s] = [%s]", agent.managedSystemName,
                      agent.managedSystemList);
    VRXCLI_RETURN(0);
}

int isManagedSystemOnline(const char *response, int *online, int columns, int onlineColumn)
{
    VRXCLI_TRACE_RESULT("isManagedSystemOnline");
    VRXCLI_DETAIL("SOAP RESPONSE = [%s]", response);
    *online = 0;
    if (columns < 1 || onlineColumn < 0 || onlineColumn >= columns) {
        VRXCLI_ERROR("online column %d outside the %d columns", onlineColumn, columns);
        VRXCLI_RETURN(8);
    }
    ParsedAnswer answer;
    const int status = answer.parse(response, columns);
    if (status != 0) {
        VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", status);
        VRXCLI_RETURN(8);
    }
    if (answer.rows() == 0) {
        VRXCLI_ERROR("NO SYSTEMS RETURNED");
        VRXCLI_RETURN(8);
    }
    *online = answer.at(0, onlineColumn)[0] == 'Y' ? 1 : 0;
    VRXCLI_RETURN(0);
}

int doesEntityExist(const char *response)
{
    VRXCLI_TRACE_RESULT("doesEntityExist");
    VRXCLI_DETAIL("RESPONSE = [%s]", response);
    int exists = 0;
    {
        ParsedAnswer answer;
        const int status = answer.parse(response, 1);
        if (status != 0)
            VRXCLI_ERROR("parseSoapResponseIntoArray failed!");
        else if (answer.rows() > 0)
            exists = 1;
        VRXCLI_DETAIL("freeing memory allocated for value array");
    }
    VRXCLI_RETURN(exists);
}

} // extern "C"
