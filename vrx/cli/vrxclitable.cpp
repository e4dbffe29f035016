// The managed-system table, displayInfo: the answer read, each row judged, filtered and
// composed, then the table printed, or the nothing-found message in its place.

#include "vrx/cli/vrxclitable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "host/hostsvc.h"
#include "vrx/cli/vrxclicodes.h"
#include "vrx/cli/vrxclimemory.h"
#include "vrx/cli/vrxclimessages.h"
#include "vrx/cli/vrxcliqueries.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxcliutil.h"
#include "vrx/cli/vrxcliversion.h"

namespace
{

using vrxcli::TraceRef;
using vrxcli::ValueArray;

// What the options ask of the table.
struct TableShape {
    bool judged;         // --detail or --nonstandard: every row's affinity is judged
    bool standardHidden; // --nonstandard: the rows with a standard affinity are left out
    bool verdictShown;   // --detail: a fifth column says whether the affinity is standard
    int columns;
};

TableShape requestedShape()
{
    TableShape shape;
    shape.judged = detailOption != 0 || nonStandardOption != 0;
    shape.standardHidden = nonStandardOption != 0;
    shape.verdictShown = detailOption != 0;
    shape.columns = shape.verdictShown ? 5 : 4;
    return shape;
}

// The work texts of one row, kept across the rows so that their blocks are reused.
struct RowTexts {
    VRX::String reserved, level, scratch;
};

// Fills `headings` with heap copies of the heading keys of the table's columns.
void makeHeadings(ValueArray &headings, int columns)
{
    headings.adopt(
        static_cast<char **>(vrxcli::allocate(sizeof(char *) * static_cast<std::size_t>(columns))),
        0);
    for (int k = 0; k < columns; ++k) {
        headings.get()[k] = vrxcli::duplicate(vrxcli::kHeadingKeys[k]);
        headings.setCount(k + 1);
    }
}

// An HV row whose affinity (as it stands now) is the monitoring server's own.
bool isServerRow(const ValueArray &answer, int row)
{
    const char *product = answer.at(row, vrxcli::kProductColumn);
    const char *affinity = answer.at(row, vrxcli::kAffinitiesColumn);
    return std::strcmp(product, vrxcli::kMonitoringServerProduct) == 0 &&
           std::strcmp(affinity, vrxcli::kServerAffinity) == 0;
}

// Whether the row's affinity is the standard one of its product, or for an affinity that
// names no product, the monitoring server's own on an HV row. An affinity longer than
// kAffinityWidth is cut to it in place first; the row's level suffix later sees the cut text.
bool hasStandardAffinity(const TraceRef &trace, ValueArray &answer, int row)
{
    VRXCLI_TRACE_AS(trace);
    char *affinity = answer.mutableAt(row, vrxcli::kAffinitiesColumn);
    const std::unique_ptr<char[]> standardProduct(
        getTwoDigitType(affinity != nullptr ? affinity : ""));
    if (affinity != nullptr && std::strlen(affinity) > vrxcli::kAffinityWidth)
        affinity[vrxcli::kAffinityWidth] = '\0';

    bool standard;
    if (standardProduct != nullptr) {
        standard = std::strcmp(answer.at(row, vrxcli::kProductColumn), standardProduct.get()) == 0;
        if (standard)
            VRXCLI_DETAIL("Matches the standard Vantrel product affinity");
    } else {
        standard = isServerRow(answer, row);
        if (standard)
            VRXCLI_DETAIL("Matches the QORB affinity, hence treated as standard Vantrel affinity");
    }
    if (!standard)
        VRXCLI_DETAIL("Doesn't match the standard Vantrel product affinity");
    return standard;
}

// Filter: with --nonstandard, a row whose affinity is standard is left out.
bool isShown(const TableShape &shape, bool standard)
{
    return !(shape.standardHidden && standard);
}

// The row's level suffix in work.level: the LVL field of RESERVED, else "00" for a subnode or
// the monitoring server and "XX" for any other row.
void composeLevel(const TraceRef &trace, const ValueArray &answer, int row, RowTexts &work)
{
    VRXCLI_TRACE_AS(trace);
    work.reserved.assign(answer.at(row, vrxcli::kReservedColumn));
    if (!VRX::Util::parseReserved(work.reserved, work.level, work.scratch, work.scratch,
                                  work.scratch, work.scratch)) {
        const char *product = answer.at(row, vrxcli::kProductColumn);
        VRXCLI_ERROR("reserved field parsing failed for product [%s]", product);
        if (std::strcmp(product, vrxcli::kSubnodeProduct) == 0) {
            VRXCLI_ERROR("product type is for GZ subnode");
            work.level.assign("00");
        } else if (isServerRow(answer, row)) {
            VRXCLI_ERROR("product type is for a QORB");
            work.level.assign("00");
        } else {
            work.level.assign("XX");
        }
    }
}

// Room in `output` for every row of the answer, each cell null until it is copied; the room of
// the rows left out stays unused.
void allocateOutput(const TraceRef &trace, ValueArray &output, int rows, int columns)
{
    VRXCLI_TRACE_AS(trace);
    const std::size_t slots = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    // Not zeroed whole: appendRow nulls each row's cells, touching pages only as rows come.
    output.adopt(static_cast<char **>(std::malloc(slots * sizeof(char *))), 0);
    if (output.get() == nullptr)
        throw std::bad_alloc();
    VRXCLI_DETAIL("allocated [%d] elements for outputValues", rows * columns);
}

// Appends row `shown` of the output list: heap copies of NODE, PRODUCT and Q7ONLINE (an absent
// value copied as the empty text), the version column made from VERSION and the row's level
// suffix and, when shown, a copy of the verdict. The answer keeps its own texts. Each cell is in
// the list as soon as it is made, so that the list owns it on every path.
void appendRow(ValueArray &output, int shown, const TableShape &shape, const ValueArray &answer,
               int row, const VRX::String &level, const char *verdict)
{
    char **cells = output.get() + shown * shape.columns;
    std::fill(cells, cells + shape.columns, nullptr);
    output.setCount((shown + 1) * shape.columns); // the cells not yet filled are null
    cells[0] = vrxcli::duplicate(answer.at(row, vrxcli::kNodeColumn));
    cells[1] = vrxcli::duplicate(answer.at(row, vrxcli::kProductColumn));
    cells[2] = vrxcli::versionCell(answer.at(row, vrxcli::kVersionColumn), level);
    cells[3] = vrxcli::duplicate(answer.at(row, vrxcli::kOnlineColumn));
    if (shape.verdictShown)
        cells[4] = vrxcli::duplicate(verdict);
}

// Builds the output list from the answer's rows, in answer order: each row judged (when the
// options ask for it), filtered and composed. The answer stays whole (its affinities cut where
// judged) until it is released after the table. Returns the number of rows in the list.
int composeRows(const TraceRef &trace, const TableShape &shape, ValueArray &answer,
                ValueArray &output)
{
    RowTexts work;
    allocateOutput(trace, output, answer.rows(), shape.columns);
    int shown = 0;
    for (int row = 0; row < answer.rows(); ++row) {
        const bool standard = shape.judged && hasStandardAffinity(trace, answer, row);
        if (!isShown(shape, standard))
            continue;
        // Only the rows shown have their RESERVED read.
        composeLevel(trace, answer, row, work);
        appendRow(output, shown, shape, answer, row, work.level, standard ? "Yes" : "No");
        ++shown;
    }
    return shown;
}

// Prints the table of `shown` rows. A failure of the table service leaves "099E@S" and the
// completion flag 'Y' and gives kCodeFailed.
int printTable(const TraceRef &trace, const TableShape &shape, ValueArray &headings,
               ValueArray &output, int shown, char **msgBuf, char *completionFlag)
{
    VRXCLI_TRACE_AS(trace);
    const int printed = outputResourceData(headings.address(), shape.columns, 1, 0,
                                           vrxcli::kHeadingFile, output.address(), 1, shown);
    if (printed == 0)
        return 0;
    VRXCLI_ERROR("outputResourceData failed, retCode = [%d]", printed);
    vrxcli::setMessage(msgBuf, vrxcli::kMsgFailure);
    *completionFlag = 'Y';
    return vrxcli::kCodeFailed;
}

} // namespace

namespace vrxcli
{

bool readListingAnswer(const TraceRef &trace, ValueArray &answer, const char *response,
                       char **msgBuf, char *completionFlag, int *rc)
{
    VRXCLI_TRACE_AS(trace);
    const int parsed = answer.parse(response, kListingColumns);
    if (parsed != 0) {
        VRXCLI_ERROR("parseSoapResponseIntoArray failed, retCode = [%d]", parsed);
        showNothingFound(msgBuf);
        *rc = parsed;
        return false;
    }
    if (answer.rows() > 0)
        return true;
    VRXCLI_ERROR("parseSoapResponseIntoArray returned 0 rows");
    if (m_numAgentTypes > 0) {
        showNothingFound(msgBuf);
        *rc = 0;
    } else {
        setMessage(msgBuf, kMsgFailure);
        *completionFlag = 'Y';
        *rc = kCodeFailed;
    }
    return false;
}

} // namespace vrxcli

extern "C" {

int displayInfo(char **msgBuf, char *response, char *completionFlag)
{
    VRXCLI_TRACE_RESULT("displayAgentInfo");
    try {
        const TableShape shape = requestedShape();
        // Declared so that, left by running out of memory, they go in the order of the
        // release below: headings, value array, output list.
        ValueArray output;
        ValueArray answer;
        ValueArray headings;
        makeHeadings(headings, shape.columns);
        int rc = 0;
        if (vrxcli::readListingAnswer(VRXCLI_TRACE_REF, answer, response, msgBuf, completionFlag,
                                      &rc)) {
            const int shown = composeRows(VRXCLI_TRACE_REF, shape, answer, output);
            if (shown == 0)
                vrxcli::showNothingFound(msgBuf);
            else
                rc = printTable(VRXCLI_TRACE_REF, shape, headings, output, shown, msgBuf,
                                completionFlag);
        }
        VRXCLI_ERROR("freeing memory");
        headings.release();
        answer.release();
        output.release();
        VRXCLI_RETURN(rc);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag);
    }
}

} // extern "C"
