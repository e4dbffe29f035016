// The module's trace lines, through the real trace facility.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/hostsvc.h"
#include "host/ras1.h"
#include "tests/support/tracecapture.h"
#include "tests/vrxcli/entry.h"

namespace
{

using clitest::row;

// "<unit> <text>" of every line in `path`.
std::vector<std::string> traceLines(const std::string &path)
{
    // A usable line has a unit after " [", ended by a colon, and a text after the next "] ". For
    // example "x [ab:7] Exit" gives "ab Exit"; whatever stands between the colon and the bracket
    // is dropped, so expectations need not name it.
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        // Each search starts where the one before ended, so brackets inside the text, as in "arg =
        // [-t]", are not taken for the prefix. A failed search gives npos, and a search from npos
        // fails too, so one test after the three calls is enough.
        std::size_t open = line.find(" [");
        std::size_t colon = line.find(':', open);
        std::size_t close = line.find("] ", colon);
        if (open == std::string::npos || colon == std::string::npos || close == std::string::npos)
            continue;
        // Both delimiters are two characters long, hence the +2. In " [ab:7] Exit" the positions
        // are 0, 4 and 6, so the unit is the two characters from 2 and the text starts at 8.
        out.push_back(line.substr(open + 2, colon - open - 2) + " " + line.substr(close + 2));
    }
    return out;
}

// Runs the entry with the trace levels `levels` and returns the lines written.
std::vector<std::string> traced(const char *levels, const std::vector<std::string> &args)
{
    // The capture must live until the file has been read. The return value is built before the
    // local is destroyed, so reading capture.path() in the return statement is in time.
    hxtest::TraceCapture capture(levels);
    clitest::runEntry(args);
    return traceLines(capture.path());
}

// True when `expected` occur in `lines` in this order (other lines may stand between).
::testing::AssertionResult inOrder(const std::vector<std::string> &lines,
                                   const std::vector<std::string> &expected)
{
    // The position is shared by all expected texts and only moves forward, which is what makes the
    // check one of order and not just of presence.
    std::size_t at = 0;
    for (const std::string &e : expected) {
        while (at < lines.size() && lines[at] != e)
            ++at;
        // The rest of the lines held no match. The text may still occur earlier, before the
        // previous match, which is why the message names both possibilities and lists every line.
        if (at == lines.size()) {
            ::testing::AssertionResult failure = ::testing::AssertionFailure();
            failure << "missing, or out of order: \"" << e << "\"; lines:";
            for (const std::string &l : lines)
                failure << "\n  " << l;
            return failure;
        }
        // Steps past the match, so one line cannot satisfy two expectations. A text listed twice,
        // like "deleteValuesArray arraySize [4] elements" below, needs two separate lines.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// The listing query expected for type wv and server srvA. The code appears in upper case although
// the test passes it in lower case.
const std::string kListing =
    std::string(clitest::kBase) + " WHERE (PRODUCT = 'WV') AND (THRUNODE = 'srvA')";

TEST(Trace, WorkedExampleAtEveryLevel)
{
    // Drops answers and records left by an earlier test, so the answers queued below are the first
    // ones served.
    fakehost::reset();
    EXPECT_TRUE(fakehost::runIsolated([] {
        // Answers are queued in the order of the requests: this one serves the server validation,
        // the next one the listing. Swapping them would feed the listing row to the validation.
        fakehost::answer(fakehost::rows({{"n"}}));
        // The value "bad" cannot be parsed as the reserved field, which brings up the "reserved
        // field parsing failed" line. The run still ends with rc=0.
        fakehost::answer(fakehost::rows({row("sysA", "WV", "1", "bad")}));
        std::vector<std::string> lines = traced("all", {"-t", "wv", "-s", "srvA"});
        // Lines that are not listed here may appear in between, so a new trace line does not break
        // this test, but moving or rewording a listed one does.
        EXPECT_TRUE(inOrder(
            lines, {
                       "listsystems Entry",
                       "listsystems cmd line parms:",
                       "listsystems    arg = [-t]",
                       "listsystems    arg = [srvA]",
                       "initAgentInfoStruct Entry",
                       "initAgentInfoStruct Exit",
                       "validateServersList Entry",
                       "validateServersList issuing server validation request: [" +
                           clitest::validation("srvA") + "]",
                       "validateServersList server [srvA] is valid",
                       "deleteValuesArray arraySize [1] elements",
                       "validateServersList Exit: rc=0",
                       "appendAgentTypeFilterToQuery Entry",
                       "appendAgentTypeFilterToQuery Exit",
                       "appendServerFilterToQuery Entry",
                       "listsystems issuing request: [" + kListing + "]",
                       "processResponse Entry",
                       "displayAgentInfo Entry",
                       "displayAgentInfo allocated [4] elements for outputValues",
                       "displayAgentInfo reserved field parsing failed for product [WV]",
                       "displayAgentInfo freeing memory",
                       "deleteValuesArray arraySize [4] elements", // headings, answer, output
                       "deleteValuesArray arraySize [6] elements",
                       "deleteValuesArray arraySize [4] elements",
                       "displayAgentInfo Exit: rc=0",
                       "processResponse freeing memory",
                       "processResponse Exit: rc=0",
                       "listsystems Exit: rc=0",
                   }));
    }));
}

TEST(Trace, LevelsSelectTheLines)
{
    fakehost::reset();
    EXPECT_TRUE(fakehost::runIsolated([] {
        // The request itself fails here, with an empty answer and a status that the error line is
        // expected to print as a decimal number.
        fakehost::answer("", HX_STATUS_HUB_UNREACHABLE);
        std::vector<std::string> errors = traced("error", {});
        // Compared for equality, not with inOrder: a flow or detail line leaking into the error
        // level must fail the test.
        EXPECT_EQ(errors,
                  (std::vector<std::string>{"listsystems STATUS CODE RETURNED = 2085388366"}));

        // Each run uses up an answer, so a new one is queued before each call. Status 5 from the
        // request is expected to come out as rc=8 in the exit line.
        fakehost::answer("", 5);
        std::vector<std::string> flow = traced("flow", {});
        EXPECT_EQ(flow,
                  (std::vector<std::string>{"listsystems Entry", "initAgentInfoStruct Entry",
                                            "initAgentInfoStruct Exit", "listsystems Exit: rc=8"}));

        fakehost::answer("", 5);
        // With an empty level text even the failed request must leave no line that traceLines
        // recognises.
        EXPECT_TRUE(traced("", {}).empty());
    }));
}

TEST(Trace, NodeFlowAndClassificationLines)
{
    fakehost::reset();
    EXPECT_TRUE(fakehost::runIsolated([] {
        // The node flow asks for the host address first, so this answer comes before the listing
        // rows.
        fakehost::answer(fakehost::rows({{"<NM>hostA</NM>"}}));
        // The two rows take different branches: HV carries the server affinity and counts as
        // standard, GZ carries "x" and does not. Both leave the reserved field empty, so the
        // parsing failure is expected for each.
        fakehost::answer(fakehost::rows({row("hv", "HV", "1", "", "Y", clitest::kServerAffinity),
                                         row("gz", "GZ", "1", "", "Y", "x")}));
        // Two levels joined by a comma; flow is left out, so no Entry or Exit lines are expected
        // below.
        std::vector<std::string> lines = traced("detail,error", {"-n", "nodeA", "-d"});
        EXPECT_TRUE(inOrder(
            lines, {
                       "getHostnameFromHostaddrResponse hostaddr string = [<NM>hostA</NM>]",
                       "getHostnameFromHostaddrResponse Hostname = [hostA]",
                       "displayAgentInfo Matches the QORB affinity, hence treated as standard "
                       "Vantrel affinity",
                       "displayAgentInfo reserved field parsing failed for product [HV]",
                       "displayAgentInfo product type is for a QORB",
                       "displayAgentInfo Doesn't match the standard Vantrel product affinity",
                       "displayAgentInfo reserved field parsing failed for product [GZ]",
                       "displayAgentInfo product type is for GZ subnode",
                   }));
        // inOrder proves that lines are present but cannot prove that one is absent, so every line
        // is searched for the text.
        for (const std::string &l : lines)
            EXPECT_EQ(l.find("issuing request"), std::string::npos) << l; // not in the node flow
    }));
}

// The nothing-found message goes through the exported message wrappers, so their entry and
// exit lines stand between the lines of the function that found nothing.
TEST(Trace, NothingFoundGoesThroughTheMessageWrappers)
{
    // One run that ends with nothing to show: its arguments, the answers in request order, and the
    // trace lines around the message.
    struct NothingCase {
        const char *name;
        std::vector<std::string> args;
        std::vector<std::string> answers;
        std::vector<std::string> lines;
    };
    // The first three cases end in displayAgentInfo with the one-parameter message. Types together
    // with servers end in processResponse with the two-parameter message, and that case needs two
    // answers because the server is validated first.
    const NothingCase cases[] = {
        {"types, no rows",
         {"-t", "wv"},
         {fakehost::rows({})},
         {"displayAgentInfo parseSoapResponseIntoArray returned 0 rows",
          "displayOneParamMessage Entry", "displayOneParamMessage Exit",
          "displayAgentInfo freeing memory"}},
        {"answer cannot be parsed",
         {},
         {fakehost::rows({row("sysA", "WV")}, 3)},
         {"displayAgentInfo parseSoapResponseIntoArray failed, retCode = [3]",
          "displayOneParamMessage Entry", "displayOneParamMessage Exit",
          "displayAgentInfo freeing memory"}},
        {"every row standard with --nonstandard",
         {"-ns"},
         {fakehost::rows({row("hv", "HV", "1", "LVL=01", "Y", clitest::kServerAffinity)})},
         {"displayAgentInfo Matches the QORB affinity, hence treated as standard Vantrel affinity",
          "displayOneParamMessage Entry", "displayOneParamMessage Exit",
          "displayAgentInfo freeing memory"}},
        {"types and servers, no rows",
         {"-t", "wv", "-s", "srvA"},
         {fakehost::rows({{"n"}}), fakehost::rows({})},
         {"processResponse parseSoapResponseIntoArray returned 0 rows",
          "displayTwoParamMessage Entry", "displayTwoParamMessage Exit",
          "processResponse freeing memory"}},
    };
    for (const NothingCase &c : cases) {
        // Reset for each case, so the message count below starts from zero.
        fakehost::reset();
        EXPECT_TRUE(fakehost::runIsolated([&c] {
            // The order of the answers matters: the last case has the server validation first and
            // the empty listing second.
            for (const std::string &a : c.answers)
                fakehost::answer(a);
            EXPECT_TRUE(inOrder(traced("all", c.args), c.lines));
            // The trace shows that the wrapper ran; this shows that exactly one message reached
            // the host, so none was lost or shown twice.
            EXPECT_EQ(fakehost::state().messages.size(), 1u);
        })) << c.name;
    }
}

// "(<column> = '<v0>' OR <column> = '<v1>' ...)", as the clause builders compose it.
std::string listClause(const std::string &column, const std::vector<std::string> &values)
{
    std::string clause = "(";
    for (std::size_t i = 0; i < values.size(); ++i)
        clause += (i == 0 ? "" : " OR ") + column + " = '" + values[i] + "'";
    return clause + ")";
}

// The error line of a clause builder whose clause made the query `wanted` characters long.
std::string tooLong(const std::string &unit, const std::string &column, std::size_t values,
                    std::size_t wanted)
{
    return unit + " query too long for the message buffer: with the " + column + " clause of " +
           std::to_string(values) + " values it would be " + std::to_string(wanted) +
           " characters, and at most " + std::to_string(HX_MSGBUF_SIZE - 1) + " fit";
}

// A query too long for the message buffer is never sent: the clause builder that made it
// so says, in one error line, which clause of how many values, and how long the query would
// have been. A clause that finds the buffer failed already adds no line.
TEST(Trace, AClauseTooLongForTheMessageBufferSaysHowLongTheQueryWouldHaveBeen)
{
    const std::vector<std::string> manyTypes(100000, "WV");
    std::vector<std::string> typeArgs = {"-t"};
    typeArgs.insert(typeArgs.end(), manyTypes.size(), "wv");
    std::vector<std::string> typesAndServer = typeArgs;
    typesAndServer.insert(typesAndServer.end(), {"-s", "S"});
    const std::size_t typesQuery = std::string(clitest::kBase).size() + std::strlen(" WHERE ") +
                                   listClause("PRODUCT", manyTypes).size();
    const std::string typesLine =
        tooLong("appendAgentTypeFilterToQuery", "PRODUCT", manyTypes.size(), typesQuery);

    std::vector<std::string> agents;
    std::vector<std::vector<std::string>> agentRows;
    for (int i = 0; i < 12; ++i) {
        agents.push_back(std::string(HX_MSGBUF_SIZE / 10, 'g') + std::to_string(i));
        agentRows.push_back(row(agents.back(), "GX"));
    }
    const std::size_t widenedQuery = std::string(clitest::kBase).size() +
                                     std::strlen(" WHERE (THRUNODE = 'S')") + std::strlen(" OR ") +
                                     listClause("THRUNODE", agents).size();

    struct TooLongCase {
        const char *name;
        std::vector<std::string> args;
        std::vector<std::string> answers;
        std::vector<std::string> lines; // the error lines that name the message buffer
    };
    const TooLongCase cases[] = {
        {"types", typeArgs, {}, {typesLine}},
        {"types, then a server clause that finds the buffer failed",
         typesAndServer,
         {fakehost::rows({{"n"}})},
         {typesLine}},
        {"subnode parent agents",
         {"-s", "S"},
         {fakehost::rows({{"n"}}), fakehost::rows(agentRows)},
         {tooLong("appendServerFilterToQuery", "THRUNODE", agents.size(), widenedQuery)}},
        {"a query that fits", {"-t", "wv"}, {fakehost::rows({})}, {}},
    };
    for (const TooLongCase &c : cases) {
        fakehost::reset();
        EXPECT_TRUE(fakehost::runIsolated([&c] {
            for (const std::string &a : c.answers)
                fakehost::answer(a);
            std::vector<std::string> lines;
            for (const std::string &line : traced("error", c.args))
                if (line.find("message buffer") != std::string::npos)
                    lines.push_back(line);
            EXPECT_EQ(lines, c.lines);
        })) << c.name;
    }

    // The exported builder of a product-type clause, on a buffer that holds a query already.
    fakehost::reset();
    EXPECT_TRUE(fakehost::runIsolated([] {
        const std::vector<std::string> codes(60000, "AB");
        std::string list;
        for (const std::string &code : codes)
            list += code + ",";
        fakehost::MessageBuffer buf;
        std::strcpy(*buf.slot(), "SELECT X");
        hxtest::TraceCapture capture("error");
        appendProductTypesQuery(list.c_str(), buf.slot());
        EXPECT_STREQ(buf.text(), "099E@S");
        const std::size_t wanted =
            std::strlen("SELECT X AND ") + listClause("PRODUCT", codes).size();
        EXPECT_EQ(traceLines(capture.path()),
                  (std::vector<std::string>{
                      tooLong("appendProductTypesQuery", "PRODUCT", codes.size(), wanted)}));
    }));
}

} // namespace
