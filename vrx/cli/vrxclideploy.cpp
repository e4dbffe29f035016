// Deployment status: the query for one deployment command's row of VRX.VRXDPLY, and the
// report of a deployment controller message whose parameters arrive as one text.

#include <cstdlib>
#include <cstring>

#include "host/hostsvc.h"
#include "vrx/cli/vrxclimemory.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

namespace
{

const char kControllerMessages[] = "vrx_ctrl_msg.xml";
const int kMaxDeployParams = 5;

// Up to five heap copies of parameter texts, freed first to last when the scope ends.
class ParamCopies
{
public:
    ParamCopies() noexcept = default;
    ~ParamCopies()
    {
        for (int i = 0; i < count_; ++i)
            std::free(params_[i]);
    }
    ParamCopies(const ParamCopies &) = delete;
    ParamCopies &operator=(const ParamCopies &) = delete;

    // Appends a copy of `text`; false when memory runs out.
    bool add(const char *text) noexcept
    {
        char *copy = strdup(text);
        if (copy == nullptr)
            return false;
        params_[count_++] = copy;
        return true;
    }

    bool full() const noexcept { return count_ == kMaxDeployParams; }
    int count() const noexcept { return count_; }
    char **list() noexcept { return params_; }

private:
    char *params_[kMaxDeployParams] = {};
    int count_ = 0;
};

const char *const kParamTraceFormats[kMaxDeployParams] = {
    "param 1 = [%s]", "param 2 = [%s]", "param 3 = [%s]", "param 4 = [%s]", "param 5 = [%s]",
};

} // namespace

extern "C" {

void createDeployTableQuery(char **msgBuf, const char *command)
{
    VRXCLI_TRACE("createDeployTableQuery");
    try {
        const AgentInfo &agent = *m_currentAgentInfo;
        // The command value is the caller's query fragment, in its final form: not quoted.
        // A text that does not fit leaves "099E@S" in place of the query.
        vrxcli::MsgText(msgBuf, vrxcli::MsgText::kReplace)
            .add("SELECT RETVAL, RETMSGID, RETMSGPARM FROM VRX.VRXDPLY WHERE ")
            .add("TARGETMSN = ")
            .addLiteral(agent.managedSystemName)
            .add(" AND NODEID = ")
            .addLiteral(agent.nodeId)
            .add(" AND PRODUCT = ")
            .addLiteral(agent.productCode)
            .add(" AND COMMAND = ")
            .add(command != nullptr ? command : "");
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(msgBuf);
    }
}

void displayDeploymentErrorMessage(const char *key, char *params)
{
    VRXCLI_TRACE("displayDeploymentErrorMessage");
    try {
        // strtok_r skips leading, trailing and repeated commas, so no parameter is empty, and
        // overwrites the comma that ends each parameter taken with a NUL.
        ParamCopies copies;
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
            displayCliXmlMsg(key, nullptr, kControllerMessages, 0);
        else
            displayCliXmlMsg(key, copies.list(), kControllerMessages, copies.count());
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(nullptr);
    }
}

} // extern "C"
