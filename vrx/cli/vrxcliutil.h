/*
 * The listsystems command module and the deployment command family's utilities.
 *
 * Conventions
 *  - Message buffer (char **msgBuf): the host's buffer of HX_MSGBUF_SIZE bytes. Functions
 *    write only into *msgBuf and never replace the pointer. It holds query text while a
 *    flow composes it, a message reference ("099E@S", "006E@S@2@srvA@HP", ...) after a
 *    failure, and the empty text after success. A text that would not fit is never sent
 *    and never cut: the function leaves "099E@S" and fails with 8.
 *  - Codes: 0 success; 2 user not authorised ("001E@S"); 6 conflict or missing object;
 *    8 failed request or unusable answer ("099E@S", or "014E@C" when the hub cannot be
 *    reached); 9 no row for a managed system or agent; otherwise a response parser's own
 *    non-zero status. A code from a called function is passed on unchanged. Inside the
 *    module the codes are named in vrxclicodes.h and the message references in
 *    vrxclimsgkeys.h.
 *  - Ownership: response texts are the host's and are never released here. Value arrays
 *    and every text copied are malloc'ed and released with deleteValuesArray or free by
 *    the function that received them, on every path.
 *  - Flags: a function that leaves a message reference sets the completion flag to 'Y';
 *    a query preparer that leaves a follow-up query sets the query-ready flag to 'Y'.
 *  - Running out of memory ends an exported function with "099E@S" in the message buffer
 *    (when it has one), the completion flag set (when it takes one that its failures set)
 *    and code 8 (when it has a result); what it obtained before is released. A function
 *    with neither buffer nor result does nothing more (a wrapper shows no message, an option
 *    collector leaves the value list as it was; getHostnameFromHostaddrResponse returns 8).
 *  - Only VRX::IndexOutOfBoundsException is ever thrown, and only by the array's bounds
 *    checks; nothing in the module catches it.
 */
#ifndef VRX_CLI_VRXCLIUTIL_H
#define VRX_CLI_VRXCLIUTIL_H

#include "host/vrxstring.h"
#include "vrx/vrxarryi.h"

#define VRXCLI_EXPORT __attribute__((visibility("default")))

/* The current agent record: fixed-width NUL-terminated text fields, no padding. */
struct AgentInfo {
    char managedSystemName[65];
    char nodeId[65];
    char hostName[33];
    char spareText[3073];
    char version[13];
    char managedSystemList[6401];
    char productCode[33];
    char onlineFlag; /* 'Y' or 'N' */
};
static_assert(sizeof(AgentInfo) == 9684, "AgentInfo is 9,684 bytes without padding");

/* Codes of m_currentQueryType: the information query that was prepared last. */
enum {
    GET_MANAGED_SYSTEM_INFO = 1,
    GET_MANAGED_OS_INFO = 2,
    GET_NODE_HOSTNAME = 4,
    GET_AGENT_MANAGED_SYSTEM_INFO = 6,
    GET_SYSTEMS_MANAGED_BY_AGENT = 7
};

extern "C" {

/* Module state: starts zero, null or empty at load time; the lists and the option flags
 * are only ever added to. */
VRXCLI_EXPORT extern int detailOption;
VRXCLI_EXPORT extern int nonStandardOption;
VRXCLI_EXPORT extern VRX::Array<VRX::String> m_agentTypeArray;
VRXCLI_EXPORT extern VRX::Array<VRX::String> m_serversArray;
VRXCLI_EXPORT extern int m_numAgentTypes;
VRXCLI_EXPORT extern int m_numServers;
VRXCLI_EXPORT extern AgentInfo *m_currentAgentInfo;
VRXCLI_EXPORT extern int m_currentQueryType;

/* The command entry. */
VRXCLI_EXPORT int listsystems(int argc, char **argv, char **msgBuf, char *response, int status,
                              void *requestContext, char *completionFlag, char *queryReadyFlag,
                              void *requestHandle);

/* Option collection and the record. */
VRXCLI_EXPORT void getCmdLineArgsArray(int argc, char **argv, VRX::Array<VRX::String> &optionNames,
                                       VRX::Array<VRX::String> &values, bool upperCase);
VRXCLI_EXPORT void getCmdLineArgs(int argc, char **argv, char **optionNames, int numOptionNames,
                                  char ***values, int *count);
VRXCLI_EXPORT void initAgentInfoStruct(void);

/* Query clauses, appended to the text in *msgBuf. */
VRXCLI_EXPORT void appendAgentTypeFilterToQuery(char **msgBuf, VRX::Array<VRX::String> &types,
                                                bool firstClause);
VRXCLI_EXPORT void appendServerFilterToQuery(char **msgBuf, VRX::Array<VRX::String> &servers,
                                             bool firstClause, bool joinWithAnd);
VRXCLI_EXPORT void appendProductTypesQuery(const char *productCodes, char **msgBuf);

/* Server scope, node host resolution and subnode expansion. */
VRXCLI_EXPORT int validateServersList(char **msgBuf, char *completionFlag, char *response,
                                      void *requestHandle, void *requestContext);
VRXCLI_EXPORT int setupGetNodeHostnameQuery(char **msgBuf, char *queryReadyFlag,
                                            char *completionFlag);
VRXCLI_EXPORT int processGetNodeHostnameQuery(const char *response, char **msgBuf,
                                              char *queryReadyFlag, char *completionFlag,
                                              const char *msgPrefix);
VRXCLI_EXPORT int getHostnameFromHostaddrResponse(const char *hostaddr, char **hostName);
VRXCLI_EXPORT int processResponse(char **msgBuf, char *response, char *completionFlag,
                                  void *requestHandle, void *requestContext);

/* The managed-system table and the messages. */
VRXCLI_EXPORT int displayInfo(char **msgBuf, char *response, char *completionFlag);
VRXCLI_EXPORT int deleteValuesArray(char **array, int count);
VRXCLI_EXPORT void displayNothingReturned(char **msgBuf);
VRXCLI_EXPORT void displayOneParamMessage(const char *p1, const char *key, const char *file,
                                          bool flag);
VRXCLI_EXPORT void displayTwoParamMessage(const char *p1, const char *p2, const char *key,
                                          const char *file, bool flag);
VRXCLI_EXPORT void displayThreeParamMessage(const char *p1, const char *p2, const char *p3,
                                            const char *key, const char *file, bool flag);
VRXCLI_EXPORT void displayUnindentedMessage(const char *text, void *opaque);

/* Deployment status. */
VRXCLI_EXPORT void createDeployTableQuery(char **msgBuf, const char *command);
VRXCLI_EXPORT void displayDeploymentErrorMessage(const char *key, char *params);

/* Managed-system information queries. */
VRXCLI_EXPORT int setupGetManagedSystemInfoQuery(char **msgBuf, char *queryReadyFlag,
                                                 char *completionFlag);
VRXCLI_EXPORT void setupGetAgentManagedSystemInfoQuery(char **msgBuf, char *queryReadyFlag);
VRXCLI_EXPORT void setupGetSystemsManagedByAgent(char **msgBuf, char *queryReadyFlag,
                                                 const char *agentName);
VRXCLI_EXPORT int processGetManagedSystemInfoQuery(const char *response, char **msgBuf,
                                                   char *queryReadyFlag, char *completionFlag);
VRXCLI_EXPORT int processGetManagedOSInfoQuery(const char *response, char **msgBuf,
                                               char *queryReadyFlag, char *completionFlag,
                                               const char *msgPrefix);
VRXCLI_EXPORT int processGetAgentManagedSystemInfoQuery(const char *response, char **msgBuf,
                                                        char *queryReadyFlag, char *completionFlag);
VRXCLI_EXPORT int processGetSystemsManagedByAgent(const char *response, char **msgBuf,
                                                  char *queryReadyFlag, char *completionFlag);
VRXCLI_EXPORT int isManagedSystemOnline(const char *response, int *online, int columns,
                                        int onlineColumn);
VRXCLI_EXPORT int doesEntityExist(const char *response);

/* String encryption and the confirmation prompt. */
VRXCLI_EXPORT int encryptString(VRX::String &input, VRX::String &result, char **msgBuf);
VRXCLI_EXPORT int decryptString(VRX::String &input, VRX::String &result, char **msgBuf);
VRXCLI_EXPORT bool confirmCommandExection(const char *key, const char *file);

} /* extern "C" */

#endif /* VRX_CLI_VRXCLIUTIL_H */
