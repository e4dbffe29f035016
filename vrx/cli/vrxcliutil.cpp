// Utilities shared by the listing command and the deployment command family: option
// collection, the current agent record, the product-code clause, node host resolution,
// the release of value arrays and the message wrappers.

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "host/hostsvc.h"
#include "vrx/cli/vrxclifield.h"
#include "vrx/cli/vrxclimemory.h"
#include "vrx/cli/vrxcliowners.h"
#include "vrx/cli/vrxclishared.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

namespace
{

using vrxcli::MsgText;

const char kOsAgentProducts[] = "WV,YB,KP";

// Index of the first argument (from 2, and never the last one) that equals one of the
// option names ignoring case, trying the names in order; -1 when none does.
// `isName(k, arg)` compares `arg` with name k.
template <class IsName> int findOption(int argc, char **argv, int numNames, IsName isName)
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

// Heap copies of up to three parameter texts, freed in parameter order.
class ParamCopies
{
public:
    ParamCopies() noexcept = default;
    ~ParamCopies()
    {
        for (int i = 0; i < made_; ++i)
            std::free(copies_[i]);
    }
    ParamCopies(const ParamCopies &) = delete;
    ParamCopies &operator=(const ParamCopies &) = delete;

    // Appends a copy of `text`, or throws std::bad_alloc.
    void add(const char *text)
    {
        char *copy = vrxcli::duplicate(text);
        copies_[made_++] = copy;
    }
    char **list() { return copies_; }

private:
    char *copies_[3] = {nullptr, nullptr, nullptr};
    int made_ = 0;
};

// The failure message of the node host lookup: prefix "@S@2@" node "@HP".
void reportNoHostname(char **msgBuf, char *completionFlag, const char *msgPrefix)
{
    MsgText(msgBuf, MsgText::kReplace)
        .add(msgPrefix != nullptr ? msgPrefix : "")
        .add("@S")
        .addParam(m_currentAgentInfo->nodeId);
    *completionFlag = 'Y';
}

} // namespace

namespace vrxcli
{

void collectOptionValues(int argc, char **argv, VRX::Array<VRX::String> &optionNames,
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
    if (count == 0)
        return;
    // Collected apart, then appended in one step: the value list grows by one block (the
    // array grows by exactly what each append needs, so appending the values one at a time
    // would copy the whole list once per value), and running out of memory leaves its size
    // as it was.
    VRX::Array<VRX::String> collected;
    collected.reserveCapacity(static_cast<unsigned>(count));
    for (int j = option + 1; j <= option + count; ++j) {
        VRX::String value(argv[j]);
        if (upperCase)
            value.toUpper();
        collected.append(value);
    }
    values.append(collected.getData(), collected.getSize());
}

void showMessage(const char *const *texts, int count, const char *key, const char *file, bool flag)
{
    // displayMsg never sees the caller's own texts.
    ParamCopies copies;
    for (int i = 0; i < count; ++i)
        copies.add(texts[i]);
    displayMsg(key, copies.list(), file, 1, count, flag ? 1 : 0);
}

} // namespace vrxcli

extern "C" {

void getCmdLineArgsArray(int argc, char **argv, VRX::Array<VRX::String> &optionNames,
                         VRX::Array<VRX::String> &values, bool upperCase)
{
    try {
        vrxcli::collectOptionValues(argc, argv, optionNames, values, upperCase);
    } catch (const std::bad_alloc &) {
        // Nothing to report it with: the value list keeps the size it had.
    }
}

void getCmdLineArgs(int argc, char **argv, char **optionNames, int numOptionNames, char ***values,
                    int *count)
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
    try {
        vrxcli::HeapText copy(vrxcli::duplicate(productCodes));
        MsgText query(msgBuf, MsgText::kExtend);
        bool first = true;
        char *rest = nullptr;
        // strtok_r drops the empty pieces of leading, trailing and doubled commas.
        for (char *piece = strtok_r(*copy.slot(), ",", &rest); piece != nullptr;
             piece = strtok_r(nullptr, ",", &rest)) {
            query.add(first ? " AND (PRODUCT = " : " OR PRODUCT = ").addLiteral(piece);
            first = false;
        }
        if (!first)
            query.add(")");
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(msgBuf);
    }
}

int setupGetNodeHostnameQuery(char **msgBuf, char *queryReadyFlag, char *completionFlag)
{
    VRXCLI_TRACE_RESULT("setupGetNodeHostnameQuery");
    int rc = 0;
    try {
        if (getUserAuthorization()) {
            MsgText(msgBuf, MsgText::kReplace)
                .add("SELECT HOSTADDR FROM Q7SRV.INODESTS")
                .add(" WHERE NODE=")
                .addLiteral(m_currentAgentInfo->nodeId);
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
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag);
    }
}

int processGetNodeHostnameQuery(const char *response, char **msgBuf, char *queryReadyFlag,
                                char *completionFlag, const char *msgPrefix)
{
    VRXCLI_TRACE_RESULT("processGetNodeHostnameQuery");
    (void)queryReadyFlag;
    try {
        VRXCLI_DETAIL("GET_NODE_HOSTNAME QUERY RESPONSE = [%s]",
                      response != nullptr ? response : "");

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
                // Its only failure is running out of memory.
                if (getHostnameFromHostaddrResponse(answer.at(0, 0), fromRows.slot()) != 0)
                    throw std::bad_alloc();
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
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag);
    }
}

int getHostnameFromHostaddrResponse(const char *hostaddr, char **hostName)
{
    VRXCLI_TRACE_RESULT("getHostnameFromHostaddrResponse");
    try {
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

        *hostName = vrxcli::duplicate(text);
        if (m_currentAgentInfo != nullptr)
            vrxcli::copyToField(m_currentAgentInfo->hostName, *hostName);
        VRXCLI_DETAIL("Hostname = [%s]", *hostName);
        VRXCLI_RETURN(0);
    } catch (const std::bad_alloc &) { // nothing is delivered
        VRXCLI_RETURN_OUT_OF_MEMORY(nullptr, nullptr);
    }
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

// The wrappers have no way to report running out of memory: the message is not shown.

void displayOneParamMessage(const char *p1, const char *key, const char *file, bool flag)
{
    VRXCLI_TRACE("displayOneParamMessage");
    const char *texts[] = {p1};
    try {
        vrxcli::showMessage(texts, 1, key, file, flag);
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(nullptr);
    }
}

void displayTwoParamMessage(const char *p1, const char *p2, const char *key, const char *file,
                            bool flag)
{
    VRXCLI_TRACE("displayTwoParamMessage");
    const char *texts[] = {p1, p2};
    try {
        vrxcli::showMessage(texts, 2, key, file, flag);
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(nullptr);
    }
}

void displayThreeParamMessage(const char *p1, const char *p2, const char *p3, const char *key,
                              const char *file, bool flag)
{
    VRXCLI_TRACE("displayThreeParamMessage");
    const char *texts[] = {p1, p2, p3};
    try {
        vrxcli::showMessage(texts, 3, key, file, flag);
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(nullptr);
    }
}

void displayUnindentedMessage(const char *text, void *opaque)
{
    VRXCLI_TRACE("displayUnindentedMessage");
    try {
        vrxcli::ValueArray textList(static_cast<char **>(vrxcli::allocate(sizeof(char *))), 1);
        textList.get()[0] = nullptr;
        vrxcli::ValueArray separatorList(static_cast<char **>(vrxcli::allocate(sizeof(char *))), 1);
        separatorList.get()[0] = nullptr;
        textList.get()[0] = vrxcli::duplicate(text);
        separatorList.get()[0] = vrxcli::duplicate(" ");
        vOutputResourceData(textList.address(), opaque, 1, 1, separatorList.address(), 0);
        textList.release(); // the text list first, then the separator list
        separatorList.release();
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(nullptr);
    }
}

} // extern "C"
