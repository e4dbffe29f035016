/*
 * What the module says to the hub and names in the host's files, in one place: the product
 * codes and the affinity it knows, the resource file and heading keys of its table
 * (kHeadingFile, kHeadingKeys: name, product, version, status, and with the option detail the
 * verdict, made from listsystems.options into vrxclilistsystemsoptions.h; its message keys
 * are in vrxclimsgkeys.h), the layout of the answers it reads, and the composers of its
 * queries. The query texts themselves, with the three
 * exported clause builders, are in vrxcliqueries.cpp.
 *
 * Every value stands in a query as a literal (MsgText::addLiteral). A composer replaces the
 * text in the message buffer; a text that does not fit leaves "099E@S" (vrxclitext.h).
 */
#ifndef VRX_CLI_VRXCLIQUERIES_H
#define VRX_CLI_VRXCLIQUERIES_H

#include <cstddef>
#include <cstring>

#include "vrx/cli/vrxclilistsystemsoptions.h"
#include "vrx/cli/vrxclirecord.h"
#include "vrx/cli/vrxcliutil.h"

namespace vrxcli
{

/* Product codes: the monitoring server, the subnode parent agent and its subnodes, and the
 * operating-system agent types in the form appendProductTypesQuery takes. */
inline constexpr char kMonitoringServerProduct[] = "HV";
inline constexpr char kSubnodeParentProduct[] = "GX";
inline constexpr char kSubnodeProduct[] = "GZ";
inline constexpr char kOsAgentProducts[] = "WV,YB,KP";

/* The affinity of the monitoring server itself. An affinity is classified by its first
 * kAffinityWidth characters. */
inline constexpr char kServerAffinity[] = "00000000800000000000000000000000";
inline constexpr std::size_t kAffinityWidth = 32;

/* A row of the listing answer, column by column. */
enum ListingColumn {
    kNodeColumn,
    kAffinitiesColumn,
    kProductColumn,
    kVersionColumn,
    kReservedColumn,
    kOnlineColumn,
    kListingColumns /* the number of columns */
};

/* A row of the managed-system information answer. */
enum ManagedSystemColumn {
    kSystemProductColumn,
    kSystemHostaddrColumn,
    kSystemOnlineColumn,
    kSystemVersionColumn,
    kSystemReservedColumn,
    kManagedSystemColumns
};

/* A row of the agent information answer. */
enum AgentColumn { kAgentNodeColumn, kAgentOnlineColumn, kAgentVersionColumn, kAgentColumns };

/* Every other answer the module reads has one column: NODE or HOSTADDR. */
const int kOneColumn = 1;

/* A host address names its host in the element NM ("...<NM>host</NM>..."); the child value
 * HOSTADDR/NM of an answer is that name. */
inline constexpr char kHostaddrElement[] = "HOSTADDR";
inline constexpr char kHostNameChild[] = "NM";
inline constexpr char kHostNameStart[] = "<NM>";
inline constexpr char kHostNameEnd[] = "</NM>";

/* The hub's wildcard in a LIKE pattern, the host patterns' own ("*<NM>host</NM>*"). */
inline constexpr char kHubWildcard = '*';

/* Whether `name`, a host name read from the hub, can stand in a host pattern: it fits the
 * record's hostName field and holds no wildcard. One that holds a wildcard is no host name
 * (it would match other hosts' systems) and is treated as one too long for its field: as no
 * host name at all. */
inline bool usableHostName(const char *name) noexcept
{
    return name != nullptr && fitsField(name, sizeof AgentInfo::hostName) &&
           std::strchr(name, kHubWildcard) == nullptr;
}

/* The listing query: name, affinity, product, version, reserved field and online status of
 * every managed system. The listing flow appends its clauses. */
void composeListingQuery(char **msgBuf) noexcept;

/* The listing query for the systems whose host address names `host`. */
void composeHostListingQuery(char **msgBuf, const char *host) noexcept;

/* The systems that report through `server` (one column). */
void composeServerValidationQuery(char **msgBuf, const char *server) noexcept;

/* The host address of the operating-system agents of `node` (one column); the product-type
 * clause comes from appendProductTypesQuery. */
void composeHostaddrQuery(char **msgBuf, const char *node);

/* The information about one managed system. True when the text fits. */
bool composeManagedSystemInfoQuery(char **msgBuf, const char *managedSystemName) noexcept;

/* The operating-system agents on `host` (one column). False when the text does not fit;
 * appendProductTypesQuery is called only when its start fits. */
bool composeManagedOsInfoQuery(char **msgBuf, const char *host);

/* The agent of `product` (as given) on `host`. True when the text fits. */
bool composeAgentManagedSystemInfoQuery(char **msgBuf, const char *host,
                                        const char *product) noexcept;

/* The systems that report through the agent `agentName` (one column). True when it fits. */
bool composeSystemsManagedByAgentQuery(char **msgBuf, const char *agentName) noexcept;

/* The deployment status of the record's system for `command`, the caller's query fragment
 * in its final form (written as it is, not as a literal; null: empty). */
void composeDeployStatusQuery(char **msgBuf, const AgentInfo &agent, const char *command) noexcept;

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLIQUERIES_H */
