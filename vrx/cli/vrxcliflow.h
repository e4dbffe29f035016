/*
 * What the entry's two flows share, and the flows: the listing flow (vrxclilistingflow.cpp)
 * and the node flow (vrxclinodeflow.cpp). Each composes its queries in the message buffer,
 * sends them and hands the last answer on; it returns 0 or a failure's code with the message
 * reference left in the buffer. The flows write their lines under the entry's trace unit.
 */
#ifndef VRX_CLI_VRXCLIFLOW_H
#define VRX_CLI_VRXCLIFLOW_H

#include "vrx/cli/vrxclisend.h"
#include "vrx/cli/vrxclitrace.h"

namespace vrxcli
{

/* The entry's arguments and trace, for its flows. */
struct Command {
    char **msgBuf;
    char *response; /* the response slot: each request leaves its answer here */
    int status;     /* the status slot */
    RequestChannel channel;
    char *completionFlag;
    char *queryReadyFlag;
    TraceRef trace;
};

/* Sends the query in the message buffer with the entry's slots and trace (vrxclisend.h). */
inline int sendQuery(Command &cmd, const char *announce)
{
    return sendQuery(cmd.trace, announce, cmd.msgBuf, cmd.channel, &cmd.response, &cmd.status);
}

/* All systems, narrowed by the product types and the servers given; the systems behind
 * subnode parent agents under those servers are added. Throws std::bad_alloc. */
int runListingFlow(Command &cmd);

/* The systems on the host of `node`: the node's host name from its operating-system
 * agents, then every system whose host address names that host. Throws std::bad_alloc. */
int runNodeFlow(Command &cmd, const char *node);

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLIFLOW_H */
