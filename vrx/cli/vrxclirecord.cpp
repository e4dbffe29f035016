// The current agent record and the query type: the two globals, the record's initialisation
// and the record of one entry call.

#include "vrx/cli/vrxclirecord.h"

#include <cstdlib>
#include <cstring>

#include "vrx/cli/vrxclimemory.h"
#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

extern "C" {
AgentInfo *m_currentAgentInfo = nullptr;
int m_currentQueryType = 0;

void initAgentInfoStruct(void)
{
    VRXCLI_TRACE("initAgentInfoStruct");
    AgentInfo *info = m_currentAgentInfo;
    if (info == nullptr)
        return;
    std::memset(info, 0, sizeof *info);
    info->onlineFlag = 'N';
}
}

namespace vrxcli
{

CurrentRecord::CurrentRecord()
{
    m_currentAgentInfo = static_cast<AgentInfo *>(allocate(sizeof(AgentInfo)));
    initAgentInfoStruct();
}

CurrentRecord::~CurrentRecord()
{
    std::free(m_currentAgentInfo);
    m_currentAgentInfo = nullptr;
}

} // namespace vrxcli
