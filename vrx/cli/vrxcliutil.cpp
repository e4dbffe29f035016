// Utilities shared by the listing command and the deployment command family: option
// collection, the current agent record, the product-code clause, node host resolution,
// the release of value arrays and the message wrappers.

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "host/hostsvc.h"
#include "vrx/cli/vrxclifield.h"
#include "vrx/cli/vrxcliowners.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

namespace {

using vrxcli::MsgText;

const char kOsAgentProducts[] = "WV,YB,KP";

// Index of the first argument (from 2, and never the last one) that equals one of the
// option names ignoring case, trying the names in order; -1 when none does.
// `isName(k, arg)` compares `arg` with name k.
template <class IsName>
int findOption(int argc, char **argv, int numNames, IsName isName)
{
    for (int i = 2; i < argc - 1; ++i) {
        for (int k = 0; k < numNames; ++k) {
            if (isName(k, argv[i]))
                return i;
        }
    }
    return -1;
}

// Number of arguments after `option` up to the first one that begins with '-'.
int countValues(int argc, char **argv, int option)
{
    int count = 0;
    for (int j = option + 1; j < argc && argv[j][0] != '-'; ++j)
        ++count;
    return count;
}

// A malloc'ed copy of `text` (null reads as empty), or null when memory runs out.
char *heapCopy(const char *text)
{
    return strdup(text != nullptr ? text : "");
}

// Heap copies of the parameter texts, freed in parameter order.
class ParamCopies {
public:
    ParamCopies(const char *const *texts, int count) : count_(count)
    {
        for (int i = 0; i < count_; ++i) {
            copies_[i] = heapCopy(texts[i]);
            if (copies_[i] == nullptr)
                complete_ = false;
        }
    }
    ~ParamCopies()
    {
        for (int i = 0; i < count_; ++i)
            std::free(copies_[i]);
    }
    ParamCopies(const ParamCopies &) = delete;
    ParamCopies &operator=(const ParamCopies &) = delete;

    bool complete() const { return complete_; }
    char **list() { return copies_; }

private:
    char *copies_[3] = {nullptr, nullptr, nullptr};
    int count_;
    bool complete_ = true;
};

// Shows `key` of `file` with copies of the parameter texts; displayMsg never sees the
// caller's own texts.
void displayCopies(const char *const *texts, int count, const char *key, const char *file,
                   bool flag)
{
    ParamCopies copies(texts, count);
    if (copies.complete())
        displayMsg(key, copies.list(), file, 1, count, flag ? 1 : 0);
}

// The failure message of the node host lookup: prefix "@S@2@" node "@HP".
void reportNoHostname(char **msgBuf, char *completionFlag, const char *msgPrefix)
{
    MsgText(msgBuf, MsgText::kReplace)
        .add(msgPrefix != nullptr ? msgPrefix : "")
        .add("@S@2@")
        .add(m_currentAgentInfo->nodeId)
        .add("@HP");
    *completionFlag = 'Y';
}

} // namespace

extern "C" {

void getCmdLineArgsArray(int argc, char **argv, VRX::Array<VRX::String> &optionNames,
                         VRX::Array<VRX::String> &values, bool upperCase)
{
    int option = findOption(argc, argv, static_cast<int>(optionNames.getSize()),
                            [&optionNames](int k, const char *arg) {
                                VRX::CharStar name = optionNames[static_cast<unsigned>(k)].c_str();
                                return strcasecmp(arg, name) == 0;
                            });
    if (option < 0)
        return;

    int count = countValues(argc, argv, option);
    // One block for all the values: the array grows by exactly what each append needs, so
    // appending them one at a time would copy the whole list once per value.
    if (count > 0)
        values.reserveCapacity(values.getSize() + static_cast<unsigned>(count));
    for (int j = option + 1; j <= option + count; ++j) {
        VRX::String value(argv[j]);
        if (upperCase)
            value.toUpper();
        values.append(value);
    }
}

void getCmdLineArgs(int argc, char **argv, char **optionNames, int numOptionNames,
                    char ***values, int *count)
{
    *count = 0;
    int option = findOption(argc, argv, numOptionNames, [optionNames](int k, const char *arg) {
        return strcasecmp(arg, optionNames[k]) == 0;
    });
    if (option < 0)
        return;

    int found = countValues(argc, argv, option);
    // At least one slot, so that a match without values still hands back an array.
    char **list = static_cast<char **>(std::malloc(sizeof(char *) * (found > 0 ? found : 1)));
    *values = list;
    if (list == nullptr)
        return;
    for (int j = 0; j < found; ++j)
        list[j] = argv[option + 1 + j];
    *count = found;
}

void initAgentInfoStruct(void)
{
    VRXCLI_TRACE("initAgentInfoStruct");
    AgentInfo *info = m_currentAgentInfo;
    if (info == nullptr)
        return;
    std::memset(info, 0, sizeof *info);
    info->onlineFlag = 'N';
}

void appendProductTypesQuery(const char *productCodes, char **msgBuf)
{
    VRXCLI_TRACE("appendProductTypesQuery");
    vrxcli::HeapText copy(heapCopy(productCodes));
    if (!copy) {
        vrxcli::setMessage(msgBuf, vrxcli::kMsgFailure);
        return;
    }

    MsgText query(msgBuf, MsgText::kExtend);
    bool first = true;
    char *rest = nullptr;
    // strtok_r drops the empty pieces of leading, trailing and doubled commas.
    for (char *piece = strtok_r(*copy.slot(), ",", &rest); piece != nullptr;
         piece = strtok_r(nullptr, ",", &rest)) {
        query.add(first ? " AND (PRODUCT = '" : " OR PRODUCT = '").addQuoted(piece).add("'");
        first = false;
    }
    if (!first)
        query.add(")");
}

int setupGetNodeHostnameQuery(char **msgBuf, char *queryReadyFlag, char *completionFlag)
{
    VRXCLI_TRACE_RESULT("setupGetNodeHostnameQuery");
    int rc = 0;
    if (getUserAuthorization()) {
        MsgText(msgBuf, MsgText::kReplace)
            .add("SELECT HOSTADDR FROM Q7SRV.INODESTS")
            .add(" WHERE NODE='")
            .addQuoted(m_currentAgentInfo->nodeId)
            .add("'");
        appendProductTypesQuery(kOsAgentProducts, msgBuf);
        if (vrxcli::compositionFailed(msgBuf)) {
            *completionFlag = 'Y';
            rc = 8;
        } else {
            m_currentQueryType = GET_NODE_HOSTNAME;
            *queryReadyFlag = 'Y';
        }
    } else {
        vrxcli::setMessage(msgBuf, "001E@S");
        *completionFlag = 'Y';
        rc = 2;
    }
    VRXCLI_DETAIL("GET_NODE_HOSTNAME QUERY = [%s]", *msgBuf);
    VRXCLI_RETURN(rc);
}

int processGetNodeHostnameQuery(const char *response, char **msgBuf, char *queryReadyFlag,
                                char *completionFlag, const char *msgPrefix)
{
    VRXCLI_TRACE_RESULT("processGetNodeHostnameQuery");
    (void)queryReadyFlag;
    VRXCLI_DETAIL("GET_NODE_HOSTNAME QUERY RESPONSE = [%s]", response != nullptr ? response : "");

    vrxcli::HeapText hostName;
    int rc = parseChildValueFromSoapResponse("HOSTADDR", "NM", response, hostName.slot());
    if (rc != 0) {
        VRXCLI_ERROR("parseChildValueFromSoapResponse failed, rc=%d", rc);
        reportNoHostname(msgBuf, completionFlag, msgPrefix);
        VRXCLI_RETURN(9);
    }

    vrxcli::HeapText fromRows;
    if (!hostName) {
        vrxcli::ValueArray answer;
        int parsed = answer.parse(response, 1);
        if (parsed != 0) {
            VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parsed);
        } else if (answer.rows() <= 0) {
            VRXCLI_ERROR("parseSoapResponseIntoArray returned 0 rows");
        } else {
            getHostnameFromHostaddrResponse(answer.at(0, 0), fromRows.slot());
            if (!fromRows)
                VRXCLI_ERROR("parsed host name returned NULL");
        }
    }

    const char *found = hostName ? hostName.get() : fromRows.get();
    // A host name too long for the record counts as none: it is never cut.
    if (found != nullptr && vrxcli::copyToField(m_currentAgentInfo->hostName, found))
        VRXCLI_RETURN(0);

    VRXCLI_DETAIL("hostname returned NULL");
    reportNoHostname(msgBuf, completionFlag, msgPrefix);
    VRXCLI_RETURN(8);
}

int getHostnameFromHostaddrResponse(const char *hostaddr, char **hostName)
{
    VRXCLI_TRACE_RESULT("getHostnameFromHostaddrResponse");
    VRXCLI_DETAIL("hostaddr string = [%s]", hostaddr != nullptr ? hostaddr : "");

    VRX::String value(hostaddr);
    int start = value.find(VRX::String("<NM>"), 0);
    int end = value.find(VRX::String("</NM>"), 0);
    if (start < 0 || end < 0 || end <= start)
        VRXCLI_RETURN(0);

    const int nameStart = start + 4;
    VRX::String name = value.substr(nameStart, end - nameStart);
    VRX::CharStar text = name.c_str();
    // Only a name that fits the record's hostName field is delivered.
    if (!vrxcli::fitsField(text, sizeof m_currentAgentInfo->hostName))
        VRXCLI_RETURN(0);

    *hostName = heapCopy(text);
    if (*hostName == nullptr)
        VRXCLI_RETURN(0);
    if (m_currentAgentInfo != nullptr)
        vrxcli::copyToField(m_currentAgentInfo->hostName, *hostName);
    VRXCLI_DETAIL("Hostname = [%s]", *hostName);
    VRXCLI_RETURN(0);
}

int deleteValuesArray(char **array, int count)
{
    VRXCLI_TRACE_RESULT("deleteValuesArray");
    VRXCLI_DETAIL("arraySize [%d] elements", count);
    if (array == nullptr)
        VRXCLI_RETURN(0);
    for (int i = 0; i < count; ++i) {
        if (array[i] != nullptr) {
            std::free(array[i]);
            array[i] = nullptr;
        }
    }
    VRXCLI_DETAIL("freed [%d] elements", count);
    std::free(array);
    VRXCLI_DETAIL("array ptr freed");
    VRXCLI_RETURN(0);
}

void displayOneParamMessage(const char *p1, const char *key, const char *file, bool flag)
{
    VRXCLI_TRACE("displayOneParamMessage");
    const char *texts[] = {p1};
    displayCopies(texts, 1, key, file, flag);
}

void displayTwoParamMessage(const char *p1, const char *p2, const char *key, const char *file,
                            bool flag)
{
    VRXCLI_TRACE("displayTwoParamMessage");
    const char *texts[] = {p1, p2};
    displayCopies(texts, 2, key, file, flag);
}

void displayThreeParamMessage(const char *p1, const char *p2, const char *p3, const char *key,
                              const char *file, bool flag)
{
    VRXCLI_TRACE("displayThreeParamMessage");
    const char *texts[] = {p1, p2, p3};
    displayCopies(texts, 3, key, file, flag);
}

void displayUnindentedMessage(const char *text, void *opaque)
{
    VRXCLI_TRACE("displayUnindentedMessage");
    vrxcli::ValueArray textList(static_cast<char **>(std::calloc(1, sizeof(char *))), 1);
    vrxcli::ValueArray separatorList(static_cast<char **>(std::calloc(1, sizeof(char *))), 1);
    if (textList.get() == nullptr || separatorList.get() == nullptr)
        return;
    textList.get()[0] = heapCopy(text);
    separatorList.get()[0] = heapCopy(" ");
    if (textList.get()[0] == nullptr || separatorList.get()[0] == nullptr)
        return;
    vOutputResourceData(textList.address(), opaque, 1, 1, separatorList.address(), 0);
    textList.release(); // the text list first, then the separator list
    separatorList.release();
}

} // extern "C"
