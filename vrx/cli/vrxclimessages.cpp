// Result messages: the nothing-found message of a listing and the exported wrappers that
// show one catalogued message or one plain text.

#include "vrx/cli/vrxclimessages.h"

#include <new>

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

// The first `count` entries of `list` joined with ", ".
VRX::String joinList(VRX::Array<VRX::String> &list, int count)
{
    VRX::String joined;
    const VRX::String separator(", ");
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            joined.append(separator);
        joined.append(list[static_cast<unsigned>(i)]);
    }
    return joined;
}

// Set when a parameter wrapper could not copy its texts and so showed nothing. The wrappers
// cannot report that themselves (no result, no message buffer); the nothing-found message
// clears it before its wrapper runs and reads it after, so that it ends as running out of
// memory. The module runs one call at a time on one thread.
bool messageDropped = false;

// The work of the parameter wrappers, lines under the wrapper's unit: displayMsg with heap
// copies of the `count` texts. When a copy cannot be made nothing is shown.
void showParamMessage(const vrxcli::TraceRef &trace, const char *const *texts, int count,
                      const char *key, const char *file, bool flag) noexcept
{
    VRXCLI_TRACE_AS(trace);
    vrxcli::ParamCopies copies;
    for (int i = 0; i < count; ++i) {
        if (!copies.add(texts[i])) {
            VRXCLI_REPORT_OUT_OF_MEMORY(nullptr);
            messageDropped = true;
            return;
        }
    }
    displayMsg(key, copies.list(), file, 1, count, flag ? 1 : 0);
}

} // namespace

namespace vrxcli
{

void showNothingFound(char **msgBuf)
{
    VRX::String types = joinList(m_agentTypeArray, m_numAgentTypes);
    VRX::String servers = joinList(m_serversArray, m_numServers);
    VRX::CharStar typesText = types.c_str();
    messageDropped = false;
    if (servers.length() > 0 && types.length() > 0) {
        VRX::CharStar serversText = servers.c_str();
        displayTwoParamMessage(typesText, serversText, kNothingFoundWithServersKey,
                               kNothingFoundFile, true);
    } else {
        displayOneParamMessage(typesText, kNothingFoundKey, kNothingFoundFile, true);
    }
    if (messageDropped)
        throw std::bad_alloc();
    clearMessage(msgBuf);
}

} // namespace vrxcli

extern "C" {

void displayNothingReturned(char **msgBuf)
{
    try {
        vrxcli::showNothingFound(msgBuf);
    } catch (const std::bad_alloc &) {
        vrxcli::reportOutOfMemory(msgBuf, nullptr); // no trace here
    }
}

void displayOneParamMessage(const char *p1, const char *key, const char *file, bool flag)
{
    VRXCLI_TRACE("displayOneParamMessage");
    const char *texts[] = {p1};
    showParamMessage(VRXCLI_TRACE_REF, texts, 1, key, file, flag);
}

void displayTwoParamMessage(const char *p1, const char *p2, const char *key, const char *file,
                            bool flag)
{
    VRXCLI_TRACE("displayTwoParamMessage");
    const char *texts[] = {p1, p2};
    showParamMessage(VRXCLI_TRACE_REF, texts, 2, key, file, flag);
}

void displayThreeParamMessage(const char *p1, const char *p2, const char *p3, const char *key,
                              const char *file, bool flag)
{
    VRXCLI_TRACE("displayThreeParamMessage");
    const char *texts[] = {p1, p2, p3};
    showParamMessage(VRXCLI_TRACE_REF, texts, 3, key, file, flag);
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
