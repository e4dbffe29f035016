// The listsystems command: the entry with its listing and node flows, the list clause
// builders, server validation, subnode expansion, the managed-system table and the
// nothing-found message.

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "host/hostsvc.h"
#include "vrx/cli/vrxclifield.h"
#include "vrx/cli/vrxclimemory.h"
#include "vrx/cli/vrxcliowners.h"
#include "vrx/cli/vrxclirequest.h"
#include "vrx/cli/vrxclishared.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

extern "C" {
// Set to 1 by listsystems for -d or --detail; displayInfo then adds a fifth column with the
// verdict.
int detailOption = 0;
// Set to 1 by listsystems for -ns or --nonstandard; displayInfo then leaves out the rows whose
// verdict is "Yes".
int nonStandardOption = 0;
VRX::Array<VRX::String> m_agentTypeArray;
VRX::Array<VRX::String> m_serversArray;
// Kept equal to the size of m_agentTypeArray by listsystems. The flows test it to choose clauses,
// and joinList uses it as its loop bound.
int m_numAgentTypes = 0;
int m_numServers = 0;
// Points to a record only while a CurrentRecord exists, and is null between calls.
AgentInfo *m_currentAgentInfo = nullptr;
int m_currentQueryType = 0;
}

namespace
{

using vrxcli::MsgText;

// The order of the selected columns is the order of AnswerColumn, and their number is
// kAnswerColumns. A change to one of the three needs the same change in the others.
const char kListingQuery[] =
    "SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM Q7SRV.INODESTS";
const char kOsAgentProducts[] = "WV,YB,KP";
const char kMessageFile[] = "hxolistsystemsErr.xml";
const char kHeadingFile[] = "hxosystemsUsg.xml";
// The affinity of the monitoring server itself.
const char kServerAffinity[] = "00000000800000000000000000000000";
// displayInfo cuts longer affinities to this length, which is also the length of kServerAffinity,
// so that strcmp can match the two.
const std::size_t kAffinityWidth = 32;

const int kAnswerColumns = 6;
enum AnswerColumn { kNode, kAffinities, kProduct, kVersion, kReserved, kOnline };

// Appends "(<column> = '<v0>' OR <column> = '<v1>' ...)" for the values of `list`.
void appendListClause(char **msgBuf, const char *opening, const char *column,
                      VRX::Array<VRX::String> &list)
{
    // Extends the query already in the buffer. With the opening " WHERE ", the column PRODUCT and
    // the values WV and KP it adds " WHERE (PRODUCT = 'WV' OR PRODUCT = 'KP')". An empty list
    // would add "()", so callers in this file check that there are values first.
    MsgText clause(msgBuf, MsgText::kExtend);
    clause.add(opening).add("(");
    for (unsigned i = 0; i < list.getSize(); ++i) {
        VRX::CharStar value = list[i].c_str();
        clause.add(i > 0 ? " OR " : "").add(column).add(" = ").addLiteral(value);
    }
    clause.add(")");
}

// The entries of `list` joined with ", ".
VRX::String joinList(VRX::Array<VRX::String> &list, int count)
{
    // `count` must not exceed the size of the list. A count of 0 gives an empty text, which
    // showNothingFound tests for; WV and KP with a count of 2 give "WV, KP".
    VRX::String joined;
    const VRX::String separator(", ");
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            joined.append(separator);
        joined.append(list[static_cast<unsigned>(i)]);
    }
    return joined;
}

// The entry's arguments and trace scope, shared by its flows.
struct Command {
    char **msgBuf;
    char *response; // the response slot: each request leaves its answer here
    int status;     // the status slot
    void *requestContext;
    void *requestHandle;
    char *completionFlag;
    char *queryReadyFlag;
    // References to the trace locals of listsystems, so a Command must not outlive that call.
    vrxcli::TraceScope &trace;
    RAS1_Unit &unit;
};

// Lets the trace macros of the entry's unit work in the flows below.
#define VRXCLI_ENTRY_TRACE(cmd)                                                                    \
    vrxcli::TraceScope &vrxcliTrace = (cmd).trace;                                                 \
    RAS1_Unit &vrxcliTraceUnit = (cmd).unit;                                                       \
    (void)vrxcliTrace;                                                                             \
    (void)vrxcliTraceUnit

// Sends the query in the message buffer. 0: the response slot holds the answer. A query
// that did not fit is not sent (8, "099E@S" already stands); a failed request leaves its
// reference and gives 8.
int send(Command &cmd)
{
    VRXCLI_ENTRY_TRACE(cmd);
    if (vrxcli::compositionFailed(cmd.msgBuf))
        return 8;
    // The address of the slot is passed, so the flows read the answer from cmd.response after this
    // call. Each new request replaces the previous answer there.
    cmd.status =
        issueSoapRequest(cmd.requestHandle, *cmd.msgBuf, 0, &cmd.response, cmd.requestContext);
    if (cmd.status == 0)
        return 0;
    VRXCLI_ERROR("STATUS CODE RETURNED = %d", cmd.status);
    return vrxcli::reportRequestFailure(cmd.msgBuf, cmd.status);
}

// All systems, narrowed by the product types and the servers given; the systems behind
// subnode parent agents under those servers are added.
int runListingFlow(Command &cmd)
{
    VRXCLI_ENTRY_TRACE(cmd);
    const bool typesGiven = m_numAgentTypes > 0;
    const bool serversGiven = m_numServers > 0;
    if (serversGiven) {
        // Runs before the listing query is composed, because validation writes its own queries
        // into the same message buffer.
        int rc = validateServersList(cmd.msgBuf, cmd.completionFlag, cmd.response,
                                     cmd.requestHandle, cmd.requestContext);
        if (rc != 0)
            return rc;
    }
    vrxcli::setMessage(cmd.msgBuf, kListingQuery);
    // The type clause comes first and opens with WHERE. The server clause then opens with AND, or
    // with WHERE when there are no types: types WV and server S1 give " WHERE (PRODUCT = 'WV') AND
    // (THRUNODE = 'S1')".
    if (typesGiven)
        appendAgentTypeFilterToQuery(cmd.msgBuf, m_agentTypeArray, true);
    if (serversGiven)
        appendServerFilterToQuery(cmd.msgBuf, m_serversArray, !typesGiven, true);
    if (!vrxcli::compositionFailed(cmd.msgBuf))
        VRXCLI_DETAIL("issuing request: [%s]", *cmd.msgBuf);
    int rc = send(cmd);
    if (rc != 0)
        return rc;
    // processResponse may extend the listing query with the subnode agents, so the buffer must
    // still hold that query here.
    if (serversGiven)
        return processResponse(cmd.msgBuf, cmd.response, cmd.completionFlag, cmd.requestHandle,
                               cmd.requestContext);
    return displayInfo(cmd.msgBuf, cmd.response, cmd.completionFlag);
}

// The systems on the host of one node: the node's host name from its operating-system
// agents, then every system whose host address names that host.
int runNodeFlow(Command &cmd, const char *node)
{
    VRXCLI_ENTRY_TRACE(cmd);
    // Checked before anything is composed or sent; the caller gets 6 and "003E@S".
    if (m_numServers > 0) {
        VRXCLI_ERROR("Cannot specify server and node arguments simultaneously");
        vrxcli::setMessage(cmd.msgBuf, "003E@S");
        return 6;
    }
    // A node too long for the record is refused before any request; it is never cut.
    if (!vrxcli::copyToField(m_currentAgentInfo->nodeId, node)) {
        MsgText(cmd.msgBuf, MsgText::kReplace).add("004E@S").addParam(node);
        return 8;
    }

    // Reads the node from the record, where the copy above has just put it.
    MsgText(cmd.msgBuf, MsgText::kReplace)
        .add("SELECT HOSTADDR FROM Q7SRV.INODESTS")
        .add(" WHERE NODE=")
        .addLiteral(m_currentAgentInfo->nodeId);
    appendProductTypesQuery(kOsAgentProducts, cmd.msgBuf);
    int rc = send(cmd);
    if (rc != 0)
        return rc;
    // Has to succeed before the second query is composed, because the pattern below is built from
    // the host name in the record.
    rc = processGetNodeHostnameQuery(cmd.response, cmd.msgBuf, cmd.queryReadyFlag,
                                     cmd.completionFlag, "004E");
    if (rc != 0)
        return rc;

    // The tags are part of the pattern, so the whole name has to match: for the host alpha it is
    // "*<NM>alpha</NM>*", which does not match a host named alpha2.
    MsgText(cmd.msgBuf, MsgText::kReplace)
        .add(kListingQuery)
        .add(" WHERE HOSTADDR LIKE ")
        .addLiteral("*<NM>", m_currentAgentInfo->hostName, "</NM>*");
    // The query already has its WHERE, so the type clause is asked to open with AND.
    if (m_numAgentTypes > 0)
        appendAgentTypeFilterToQuery(cmd.msgBuf, m_agentTypeArray, false);
    rc = send(cmd);
    if (rc != 0)
        return rc;
    return displayInfo(cmd.msgBuf, cmd.response, cmd.completionFlag);
}

// Collects the values of the first occurrence of any of the three spellings.
void collectOption(int argc, char **argv, const char *a, const char *b, const char *c,
                   VRX::Array<VRX::String> &values, bool upperCase)
{
    VRX::Array<VRX::String> names;
    names.append(VRX::String(a));
    names.append(VRX::String(b));
    names.append(VRX::String(c));
    vrxcli::collectOptionValues(argc, argv, names, values, upperCase);
}

// Fills `headings` with heap copies of the heading keys of the table's `columns` columns.
void makeHeadings(vrxcli::ValueArray &headings, int columns)
{
    // One key for each table column, in the order of the cells in displayInfo. `columns` may be at
    // most 5; with 4 the last key, that of the verdict column, is left out.
    static const char *const kKeys[] = {"001U", "002U", "003U", "008U", "014U"};
    // Adopted with a count of 0 because malloc leaves the cells unset. The count grows after each
    // copy, so if the third duplicate() throws, the owner counts just the two cells that hold a
    // text.
    headings.adopt(
        static_cast<char **>(vrxcli::allocate(sizeof(char *) * static_cast<std::size_t>(columns))),
        0);
    for (int k = 0; k < columns; ++k) {
        headings.get()[k] = vrxcli::duplicate(kKeys[k]);
        headings.setCount(k + 1);
    }
}

// The nothing-found message (the work of displayNothingReturned).
void showNothingFound(char **msgBuf)
{
    VRX::String types = joinList(m_agentTypeArray, m_numAgentTypes);
    VRX::String servers = joinList(m_serversArray, m_numServers);
    VRX::CharStar typesText = types.c_str();
    // The two-text message needs both lists. In every other case, servers alone included, the
    // one-text message is shown with the types, which may be an empty text.
    if (servers.length() > 0 && types.length() > 0) {
        VRX::CharStar serversText = servers.c_str();
        const char *texts[] = {typesText, serversText};
        vrxcli::showMessage(texts, 2, "005I", kMessageFile, true);
    } else {
        const char *texts[] = {typesText};
        vrxcli::showMessage(texts, 1, "002I", kMessageFile, true);
    }
    // The buffer may still hold the last query, which must not be left behind as if it were a
    // message reference.
    vrxcli::clearMessage(msgBuf);
}

// The record of one entry call: allocated and made current for the call, released and
// unset on every way out.
class CurrentRecord
{
public:
    CurrentRecord()
    {
        // The pointer is set first because initAgentInfoStruct takes no argument and works on the
        // current record. If allocate() throws, the pointer keeps its earlier value.
        m_currentAgentInfo = static_cast<AgentInfo *>(vrxcli::allocate(sizeof(AgentInfo)));
        initAgentInfoStruct();
    }
    ~CurrentRecord()
    {
        std::free(m_currentAgentInfo);
        m_currentAgentInfo = nullptr;
    }
    // Not copyable, since two objects would free the same block.
    CurrentRecord(const CurrentRecord &) = delete;
    CurrentRecord &operator=(const CurrentRecord &) = delete;
};

} // namespace

extern "C" {

void appendAgentTypeFilterToQuery(char **msgBuf, VRX::Array<VRX::String> &types, bool firstClause)
{
    VRXCLI_TRACE("appendAgentTypeFilterToQuery");
    try {
        appendListClause(msgBuf, firstClause ? " WHERE " : " AND ", "PRODUCT", types);
    } catch (const std::bad_alloc &) {
        // There is no result to report through, so "099E@S" takes the place of the query in the
        // buffer, and the callers here look at the buffer before they send it.
        VRXCLI_REPORT_OUT_OF_MEMORY(msgBuf);
    }
}

void appendServerFilterToQuery(char **msgBuf, VRX::Array<VRX::String> &servers, bool firstClause,
                               bool joinWithAnd)
{
    VRXCLI_TRACE("appendServerFilterToQuery");
    // `joinWithAnd` counts only when this is not the first clause. The listing flow joins with AND
    // to narrow by server; processResponse joins with OR to add the subnode agents.
    const char *opening = firstClause ? " WHERE " : (joinWithAnd ? " AND " : " OR ");
    try {
        appendListClause(msgBuf, opening, "THRUNODE", servers);
    } catch (const std::bad_alloc &) {
        VRXCLI_REPORT_OUT_OF_MEMORY(msgBuf);
    }
}

int validateServersList(char **msgBuf, char *completionFlag, char *response, void *requestHandle,
                        void *requestContext)
{
    VRXCLI_TRACE_RESULT("validateServersList");
    (void)completionFlag; // left alone, on every failure
    try {
        // Sends one query per server, in list order, and stops at the first one that fails. An
        // empty list sends nothing and returns 0.
        const unsigned count = m_serversArray.getSize();
        for (unsigned i = 0; i < count; ++i) {
            VRX::CharStar server = m_serversArray[i].c_str();
            MsgText(msgBuf, MsgText::kReplace)
                .add("SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE =")
                .addLiteral(server);
            if (vrxcli::compositionFailed(msgBuf))
                VRXCLI_RETURN(8);
            VRXCLI_DETAIL("issuing server validation request: [%s]", *msgBuf);

            // `response` is this function's own copy of the pointer, so the caller's slot variable
            // is not changed by these requests.
            int status = issueSoapRequest(requestHandle, *msgBuf, 0, &response, requestContext);
            if (status != 0) {
                VRXCLI_ERROR("STATUS CODE RETURNED = %d", status);
                VRXCLI_RETURN(vrxcli::reportRequestFailure(msgBuf, status));
            }

            vrxcli::ValueArray answer;
            // One column, since the query selects NODE alone. A server counts as valid when at
            // least one row names it in THRUNODE.
            int parsed = answer.parse(response, 1);
            if (parsed == 0 && answer.rows() > 0) {
                VRXCLI_DETAIL("server [%s] is valid", static_cast<char *>(server));
                continue;
            }
            if (parsed != 0)
                VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parsed);
            // Reached by an answer that could not be parsed as well as by one without rows; both
            // end with 6.
            VRXCLI_ERROR("server [%s] is INVALID (does not connect to this hub)",
                         static_cast<char *>(server));
            // The message reference carries the name as typed.
            MsgText(msgBuf, MsgText::kReplace).add("006E@S").addParam(server);
            VRXCLI_RETURN(6);
        }
        VRXCLI_RETURN(0);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, nullptr);
    }
}

int processResponse(char **msgBuf, char *response, char *completionFlag, void *requestHandle,
                    void *requestContext)
{
    VRXCLI_TRACE_RESULT("processResponse");
    try {
        int rc = 0;
        vrxcli::ValueArray first;
        int parsed = first.parse(response, kAnswerColumns);
        if (parsed != 0) {
            VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parsed);
            // Shows the message and empties the buffer, so the caller gets the parse code without
            // a message reference.
            showNothingFound(msgBuf);
            rc = parsed;
        } else if (first.rows() <= 0) {
            VRXCLI_ERROR("parseSoapResponseIntoArray returned 0 rows");
            // With types given, no rows is an ordinary result: the nothing-found message and 0.
            // Without types it is a failure: 8 and a message reference.
            if (m_numAgentTypes > 0) {
                showNothingFound(msgBuf);
            } else {
                vrxcli::setMessage(msgBuf, vrxcli::kMsgFailure);
                *completionFlag = 'Y';
                rc = 8;
            }
        } else {
            // Counted first so that the list is one block (see getCmdLineArgsArray).
            unsigned agents = 0;
            // Each comparison adds 0 or 1, so the products WV, GX, GX give 2. The test must stay
            // the same as in the loop that fills the list.
            for (int r = 0; r < first.rows(); ++r)
                agents += std::strcmp(first.at(r, kProduct), "GX") == 0;
            VRX::Array<VRX::String> subnodeAgents;
            subnodeAgents.reserveCapacity(agents);
            for (int r = 0; r < first.rows(); ++r) {
                if (std::strcmp(first.at(r, kProduct), "GX") == 0)
                    subnodeAgents.append(VRX::String(first.at(r, kNode)));
            }
            if (subnodeAgents.getSize() == 0) {
                // Without subnode agents the first answer is already complete, and displayInfo
                // parses the same response again for itself.
                rc = displayInfo(msgBuf, response, completionFlag);
            } else {
                // The buffer still holds the listing query, which now gains, for example, " OR
                // (THRUNODE = 'A1')". The second answer therefore includes the rows of the first
                // and is the one shown.
                appendServerFilterToQuery(msgBuf, subnodeAgents, false, false);
                if (vrxcli::compositionFailed(msgBuf)) {
                    *completionFlag = 'Y';
                    rc = 8;
                } else {
                    VRXCLI_DETAIL("issuing second request: [%s]", *msgBuf);
                    int status =
                        issueSoapRequest(requestHandle, *msgBuf, 0, &response, requestContext);
                    if (status != 0) {
                        VRXCLI_ERROR("STATUS CODE RETURNED = %d", status);
                        rc = vrxcli::reportRequestFailure(msgBuf, status);
                    } else {
                        rc = displayInfo(msgBuf, response, completionFlag);
                    }
                }
            }
        }
        VRXCLI_ERROR("freeing memory");
        first.release(); // the first answer lives until the second one has been shown
        VRXCLI_RETURN(rc);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag);
    }
}

int displayInfo(char **msgBuf, char *response, char *completionFlag)
{
    VRXCLI_TRACE_RESULT("displayAgentInfo");
    try {
        // The verdict is worked out only when it is needed: as the fifth column for the detail
        // option, or as the filter for the nonstandard option.
        const bool classify = detailOption != 0 || nonStandardOption != 0;
        const int columns = detailOption != 0 ? 5 : 4;
        vrxcli::ValueArray headings;
        makeHeadings(headings, columns);
        vrxcli::ValueArray answer;
        vrxcli::ValueArray output;
        int rc = 0;
        int displayed = 0;

        int parsed = answer.parse(response, kAnswerColumns);
        const int rows = answer.rows();
        if (parsed != 0) {
            VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parsed);
            showNothingFound(msgBuf);
            rc = parsed;
        } else if (rows <= 0) {
            VRXCLI_ERROR("parseSoapResponseIntoArray returned 0 rows");
            if (m_numAgentTypes > 0) {
                showNothingFound(msgBuf);
            } else {
                vrxcli::setMessage(msgBuf, vrxcli::kMsgFailure);
                *completionFlag = 'Y';
                rc = 8;
            }
        } else {
            VRX::String reserved, level, version, scratch;
            const VRX::String dot(".");
            // Both factors are widened before multiplying, so the product is not formed as an int.
            // There is room for every row, even if some are skipped later: 10 rows of 5 columns
            // take 50 slots.
            const std::size_t slots =
                static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
            output.adopt(static_cast<char **>(std::calloc(slots, sizeof(char *))), 0);
            if (output.get() == nullptr)
                throw std::bad_alloc();
            VRXCLI_DETAIL("allocated [%d] elements for outputValues", rows * columns);
            // Counts cells, not rows, and so is also the index of the next free cell.
            int filled = 0;

            for (int r = 0; r < rows; ++r) {
                const char *product = answer.at(r, kProduct);
                char *affinity = answer.mutableAt(r, kAffinities);
                reserved.assign(answer.at(r, kReserved));
                version.assign(answer.at(r, kVersion));

                const char *verdict = "No";
                if (classify) {
                    // Called before the affinity is cut below, so it sees the full text; a null
                    // affinity is read as empty. The result is an array this loop must release
                    // with delete[].
                    char *standardProduct = getTwoDigitType(affinity != nullptr ? affinity : "");
                    if (affinity != nullptr && std::strlen(affinity) > kAffinityWidth)
                        affinity[kAffinityWidth] = '\0';
                    if (standardProduct != nullptr) {
                        if (std::strcmp(product, standardProduct) == 0) {
                            verdict = "Yes";
                            VRXCLI_DETAIL("Matches the standard Vantrel product affinity");
                        } else {
                            VRXCLI_DETAIL("Doesn't match the standard Vantrel product affinity");
                            // Counts the rows whose verdict stays "No". The number matters only
                            // with the nonstandard option; otherwise it is replaced by the row
                            // count after the loop.
                            ++displayed;
                        }
                        delete[] standardProduct;
                    } else if (std::strcmp(product, "HV") == 0 &&
                               std::strcmp(answer.at(r, kAffinities), kServerAffinity) == 0) {
                        // No standard type was found for the affinity, and the monitoring server's
                        // own entry is the one case that still counts as standard.
                        verdict = "Yes";
                        VRXCLI_DETAIL("Matches the QORB affinity, hence treated as standard "
                                      "Vantrel affinity");
                    } else {
                        VRXCLI_DETAIL("Doesn't match the standard Vantrel product affinity");
                        ++displayed;
                    }
                    // Skips the row before it takes any cells, so the output has no gaps. Verdicts
                    // Yes, No, No with 4 columns leave `displayed` at 2 and `filled` at 8.
                    if (nonStandardOption != 0 && std::strcmp(verdict, "Yes") == 0)
                        continue;
                }

                // Only the level is wanted; the other four parts all go to the same scratch
                // string.
                if (!VRX::Util::parseReserved(reserved, level, scratch, scratch, scratch,
                                              scratch)) {
                    VRXCLI_ERROR("reserved field parsing failed for product [%s]", product);
                    if (std::strcmp(product, "GZ") == 0) {
                        VRXCLI_ERROR("product type is for GZ subnode");
                        level.assign("00");
                    } else if (std::strcmp(product, "HV") == 0 &&
                               std::strcmp(answer.at(r, kAffinities), kServerAffinity) == 0) {
                        VRXCLI_ERROR("product type is for a QORB");
                        level.assign("00");
                    } else {
                        // Any other product whose reserved field cannot be parsed still gets a
                        // row, with "XX" in place of the level.
                        level.assign("XX");
                    }
                }
                // A version of 06.30 and a level of 02 become 06.30.02.
                version.append(dot);
                version.append(level);

                VRX::CharStar versionText = version.c_str();
                char **row = output.get() + filled;
                filled += columns;
                // Raised before the copies are made, so that if one of them throws, the owner also
                // covers the cells already filled.
                output.setCount(filled); // the row's cells are null until copied
                row[0] = vrxcli::duplicate(answer.at(r, kNode));
                row[1] = vrxcli::duplicate(product);
                row[2] = vrxcli::duplicate(versionText);
                row[3] = vrxcli::duplicate(answer.at(r, kOnline));
                if (detailOption != 0)
                    row[4] = vrxcli::duplicate(verdict);
            }

            // Without the nonstandard option no row was skipped, so all of them are printed.
            if (nonStandardOption == 0)
                displayed = rows;
            // Happens only with the nonstandard option, when every row was standard. The result
            // stays 0.
            if (displayed == 0) {
                showNothingFound(msgBuf);
            } else {
                int printed = outputResourceData(headings.address(), columns, 1, 0, kHeadingFile,
                                                 output.address(), 1, displayed);
                if (printed != 0) {
                    VRXCLI_ERROR("outputResourceData failed, retCode = [%d]", printed);
                    vrxcli::setMessage(msgBuf, vrxcli::kMsgFailure);
                    *completionFlag = 'Y';
                    rc = 8;
                }
            }
        }

        VRXCLI_ERROR("freeing memory");
        // Released by hand to fix the order: headings, answer, output. Left to the end of the
        // scope, the owners would go in the reverse order of their declaration.
        headings.release();
        answer.release();
        output.release();
        VRXCLI_RETURN(rc);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag);
    }
}

void displayNothingReturned(char **msgBuf)
{
    try {
        showNothingFound(msgBuf);
    } catch (const std::bad_alloc &) {
        vrxcli::reportOutOfMemory(msgBuf, nullptr); // no trace here
    }
}

int listsystems(int argc, char **argv, char **msgBuf, char *response, int status,
                void *requestContext, char *completionFlag, char *queryReadyFlag,
                void *requestHandle)
{
    VRXCLI_TRACE_RESULT("listsystems");
    // The values follow the order of the members of Command; a member added there must be added
    // here in the same place.
    Command cmd{msgBuf,         response,       status,      requestContext, requestHandle,
                completionFlag, queryReadyFlag, vrxcliTrace, vrxcliTraceUnit};
    int rc = 0;
    // Cleared first, so that a reference found in the buffer afterwards comes from this call.
    vrxcli::clearMessage(msgBuf);
    VRXCLI_DETAIL("cmd line parms:");
    // Options are read from the third argument on. These two flags are compared with exact case,
    // unlike the node option below.
    for (int i = 2; i < argc; ++i) {
        VRXCLI_DETAIL("   arg = [%s]", argv[i]);
        if (std::strcmp(argv[i], "-ns") == 0 || std::strcmp(argv[i], "--nonstandard") == 0)
            nonStandardOption = 1;
        if (std::strcmp(argv[i], "-d") == 0 || std::strcmp(argv[i], "--detail") == 0)
            detailOption = 1;
    }

    try {
        // Lives inside the try block, so the record is released before the handler or the common
        // end below runs.
        CurrentRecord record;

        const char *node = nullptr; // of several node options the last one counts
        // Stops one short of the end so that argv[i + 1] exists; a node option given as the last
        // argument has no value and is ignored.
        for (int i = 2; i < argc - 1; ++i) {
            if (strcasecmp(argv[i], "-n") == 0 || strcasecmp(argv[i], "--node") == 0)
                node = argv[i + 1];
        }
        // Both lists and their counts must be ready before a flow starts, since the flows and the
        // nothing-found message read them from the globals. Types are collected in upper case,
        // servers as typed.
        collectOption(argc, argv, "-t", "--type", "--types", m_agentTypeArray, true);
        m_numAgentTypes = static_cast<int>(m_agentTypeArray.getSize());
        collectOption(argc, argv, "-s", "--server", "--servers", m_serversArray, false);
        m_numServers = static_cast<int>(m_serversArray.getSize());

        // Checked before either flow can send a request; a refusal gives 2 and "001E@S".
        if (!getUserAuthorization()) {
            vrxcli::setMessage(msgBuf, "001E@S");
            rc = 2;
        } else if (node != nullptr) {
            rc = runNodeFlow(cmd, node);
        } else {
            rc = runListingFlow(cmd);
        }
    } catch (const std::bad_alloc &) {
        VRXCLI_ERROR("out of memory");
        rc = vrxcli::reportOutOfMemory(msgBuf, nullptr);
    }

    // After success the buffer may still hold the last query; after a failure it is left alone,
    // because it may carry the message reference.
    if (rc == 0)
        vrxcli::clearMessage(msgBuf);
    *completionFlag = 'Y';
    *queryReadyFlag = 'N';
    VRXCLI_RETURN(rc);
}

} // extern "C"
