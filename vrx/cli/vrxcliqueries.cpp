// Every query the module sends to the hub: the composers of the whole queries and the three
// exported clause builders that extend them.

#include "vrx/cli/vrxcliqueries.h"

#include <cstring>
#include <new>

#include "vrx/cli/vrxclimemory.h"
#include "vrx/cli/vrxcliowners.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxclitrace.h"

namespace
{

using vrxcli::MsgText;

// This text has no WHERE, so the first filter added to the plain listing must open with " WHERE "
// and later ones with " AND " or " OR ".
const char kListingQuery[] =
    "SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM Q7SRV.INODESTS";

// The columns the filter clauses name.
const char kProductColumnName[] = "PRODUCT";
const char kThruNodeColumnName[] = "THRUNODE";

// The hub's wildcards around the host-name element of a host address.
const char kHostPatternStart[] = "*<NM>";
const char kHostPatternEnd[] = "</NM>*";

// " WHERE HOSTADDR LIKE '*&lt;NM&gt;<host>&lt;/NM&gt;*'": the systems on one host.
MsgText &addHostCondition(MsgText &query, const char *host)
{
    // The markers on both sides make the whole name match: a search for web1 does not find web10.
    // Markers and host go into one literal together, so the markup is escaped in the same way
    // throughout.
    return query.add(" WHERE HOSTADDR LIKE ").addLiteral(kHostPatternStart, host, kHostPatternEnd);
}

// One condition of a list clause, "<column> = '<value>'", after " OR " unless it is the first.
void addCondition(MsgText &clause, bool first, const char *column, const char *value)
{
    // Only the value is written as a literal; the column goes in as it stands and must be one of
    // the fixed names above.
    clause.add(first ? "" : " OR ").add(column).add(" = ").addLiteral(value);
}

// The trace (error) line of a clause that made the query too long for the message buffer,
// under the unit of the clause builder that composed it: the column, how many values, and
// how long the query would have been. A clause that found the buffer failed says nothing.
void traceOverflow(const vrxcli::TraceRef &trace, const MsgText &clause, const char *column,
                   unsigned values)
{
    VRXCLI_TRACE_AS(trace);
    if (clause.overflowed())
        VRXCLI_ERROR("query too long for the message buffer: with the %s clause of %u values it "
                     "would be %zu characters, and at most %zu fit",
                     column, values, clause.wanted(), MsgText::kMaxLength);
}

// Appends `opening` and "(<column> = '<v0>' OR <column> = '<v1>' ...)" for the values of `list`.
void appendListClause(const vrxcli::TraceRef &trace, char **msgBuf, const char *opening,
                      const char *column, VRX::Array<VRX::String> &list)
{
    MsgText clause(msgBuf, MsgText::kExtend);
    clause.add(opening).add("(");
    for (unsigned i = 0; i < list.getSize(); ++i) {
        VRX::CharStar value = list[i].c_str();
        addCondition(clause, i == 0, column, value);
    }
    clause.add(")");
    traceOverflow(trace, clause, column, list.getSize());
}

} // namespace

namespace vrxcli
{

void composeListingQuery(char **msgBuf) noexcept
{
    setMessage(msgBuf, kListingQuery);
}

// The host condition already uses the WHERE, so a filter added afterwards must be told that it is
// not the first clause.
void composeHostListingQuery(char **msgBuf, const char *host) noexcept
{
    MsgText query(msgBuf, MsgText::kReplace);
    addHostCondition(query.add(kListingQuery), host);
}

void composeServerValidationQuery(char **msgBuf, const char *server) noexcept
{
    MsgText(msgBuf, MsgText::kReplace)
        .add("SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE =")
        .addLiteral(server);
}

// The node condition has to come first, since the product clause begins with " AND (" and needs a
// WHERE before it. Nothing is returned; callers check the buffer with compositionFailed.
void composeHostaddrQuery(char **msgBuf, const char *node)
{
    MsgText(msgBuf, MsgText::kReplace)
        .add("SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE=")
        .addLiteral(node);
    appendProductTypesQuery(kOsAgentProducts, msgBuf);
}

bool composeManagedSystemInfoQuery(char **msgBuf, const char *managedSystemName) noexcept
{
    MsgText query(msgBuf, MsgText::kReplace);
    query
        .add(
            "SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM Q7SRV.INODESTS WHERE NODE=")
        .addLiteral(managedSystemName);
    return query.ok();
}

bool composeManagedOsInfoQuery(char **msgBuf, const char *host)
{
    MsgText query(msgBuf, MsgText::kReplace);
    addHostCondition(query.add("SELECT NODE FROM Q7SRV.INODESTS"), host);
    // A failed first part ends the work here, before the product clause is added to it.
    if (!query.ok())
        return false;
    appendProductTypesQuery(kOsAgentProducts, msgBuf);
    // The clause builder returns nothing, so the result of the second step can only be read from
    // the buffer.
    return !compositionFailed(msgBuf);
}

bool composeAgentManagedSystemInfoQuery(char **msgBuf, const char *host,
                                        const char *product) noexcept
{
    MsgText query(msgBuf, MsgText::kReplace);
    addHostCondition(query.add("SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS"), host)
        .add(" AND PRODUCT = ")
        .addLiteral(product);
    return query.ok();
}

bool composeSystemsManagedByAgentQuery(char **msgBuf, const char *agentName) noexcept
{
    MsgText query(msgBuf, MsgText::kReplace);
    query.add("SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE=")
        .addLiteral(agentName != nullptr ? agentName : "");
    // A null agent name has become an empty literal by now, so the condition is still complete.
    return query.ok();
}

// The three record fields are written as literals, but command is added as it stands: the caller
// must pass it in the form the query needs, including any quotes.
void composeDeployStatusQuery(char **msgBuf, const AgentInfo &agent, const char *command) noexcept
{
    MsgText(msgBuf, MsgText::kReplace)
        .add("SELECT RETVAL, RETMSGID, RETMSGPARM FROM VRX.VRXDPLY WHERE TARGETMSN = ")
        .addLiteral(agent.managedSystemName)
        .add(" AND NODEID = ")
        .addLiteral(agent.nodeId)
        .add(" AND PRODUCT = ")
        .addLiteral(agent.productCode)
        .add(" AND COMMAND = ")
        .add(command != nullptr ? command : "");
}

} // namespace vrxcli

extern "C" {

void appendAgentTypeFilterToQuery(char **msgBuf, VRX::Array<VRX::String> &types, bool firstClause)
{
    VRXCLI_TRACE("appendAgentTypeFilterToQuery");
    try {
        appendListClause(VRXCLI_TRACE_REF, msgBuf, firstClause ? " WHERE " : " AND ",
                         kProductColumnName, types);
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(msgBuf);
    }
}

void appendServerFilterToQuery(char **msgBuf, VRX::Array<VRX::String> &servers, bool firstClause,
                               bool joinWithAnd)
{
    VRXCLI_TRACE("appendServerFilterToQuery");
    const char *opening = firstClause ? " WHERE " : (joinWithAnd ? " AND " : " OR ");
    try {
        appendListClause(VRXCLI_TRACE_REF, msgBuf, opening, kThruNodeColumnName, servers);
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(msgBuf);
    }
}

void appendProductTypesQuery(const char *productCodes, char **msgBuf)
{
    VRXCLI_TRACE("appendProductTypesQuery");
    try {
        vrxcli::HeapText copy(vrxcli::duplicate(productCodes));
        MsgText clause(msgBuf, MsgText::kExtend);
        bool first = true;
        unsigned codes = 0;
        char *rest = nullptr;
        // strtok_r drops the empty pieces of leading, trailing and doubled commas.
        for (char *piece = strtok_r(*copy.slot(), ",", &rest); piece != nullptr;
             piece = strtok_r(nullptr, ",", &rest)) {
            if (first)
                clause.add(" AND (");
            addCondition(clause, first, kProductColumnName, piece);
            first = false;
            ++codes;
        }
        if (!first)
            clause.add(")");
        traceOverflow(VRXCLI_TRACE_REF, clause, kProductColumnName, codes);
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(msgBuf);
    }
}

} // extern "C"
