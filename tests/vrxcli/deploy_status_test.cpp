// The deployment status query and the deployment controller's error report.

#include <string>
#include <vector>

#include "tests/vrxcli/deployfixture.h"

namespace
{

using deploytest::DeployTest;
using deploytest::setField;
using deploytest::TraceCapture;

using Strings = std::vector<std::string>;

// Checks the SQL text that createDeployTableQuery builds from the current agent record, and how
// displayDeploymentErrorMessage cuts a comma-separated text into message parameters. The inherited
// SetUp points m_currentAgentInfo at a zeroed agent_, so a query case fills that record before it
// calls the builder. The report cases read back the message that fakehost recorded, and a test
// that makes several reports resets fakehost before each one.
class DeployStatusTest : public DeployTest
{
};

TEST_F(DeployStatusTest, QueryNamesTheRecordsRowAndTheCommandUnquoted)
{
    // The three agent fields become quoted literals: an apostrophe is doubled and markup
    // characters turn into entities. The command goes in as it stands, so its caller supplies any
    // quotes, as 'INSTALL' does here.
    const struct {
        const char *msn, *node, *product, *command, *expected;
    } cases[] = {
        {"msA", "nodeA", "WV", "3",
         "SELECT RETVAL, RETMSGID, RETMSGPARM FROM VRX.VRXDPLY WHERE TARGETMSN = 'msA' AND "
         "NODEID = 'nodeA' AND PRODUCT = 'WV' AND COMMAND = 3"},
        {"it's", "nodeA", "WV", "3",
         "SELECT RETVAL, RETMSGID, RETMSGPARM FROM VRX.VRXDPLY WHERE TARGETMSN = 'it''s' AND "
         "NODEID = 'nodeA' AND PRODUCT = 'WV' AND COMMAND = 3"},
        {"a<b>&c", "n'o'de", "W'", "'INSTALL'",
         "SELECT RETVAL, RETMSGID, RETMSGPARM FROM VRX.VRXDPLY WHERE TARGETMSN = "
         "'a&lt;b&gt;&amp;c' AND NODEID = 'n''o''de' AND PRODUCT = 'W''' AND COMMAND = "
         "'INSTALL'"},
        {"", "", "", "",
         "SELECT RETVAL, RETMSGID, RETMSGPARM FROM VRX.VRXDPLY WHERE TARGETMSN = '' AND "
         "NODEID = '' AND PRODUCT = '' AND COMMAND = "},
    };
    for (const auto &c : cases) {
        setField(agent_.managedSystemName, c.msn);
        setField(agent_.nodeId, c.node);
        setField(agent_.productCode, c.product);
        // Stale text shows that the query replaces the buffer's content and is not appended to it.
        std::strcpy(*msgBuf(), "old text");
        createDeployTableQuery(msgBuf(), c.command);
        EXPECT_EQ(msg(), c.expected) << c.msn << " / " << c.command;
    }
}

TEST_F(DeployStatusTest, QueryThatDoesNotFitLeavesTheFailureReference)
{
    setField(agent_.managedSystemName, "msA");
    // The command alone is HX_MSGBUF_SIZE characters long, so a query holding it cannot fit,
    // whatever the fields contain.
    const std::string command(HX_MSGBUF_SIZE, '9');
    createDeployTableQuery(msgBuf(), command.c_str());
    EXPECT_EQ(msg(), "099E@S");
}

TEST_F(DeployStatusTest, ErrorReportSplitsAtCommas)
{
    // A run of commas separates once, and commas at either end add no empty parameter. Spaces are
    // kept, and parameters after the fifth are dropped.
    const struct {
        const char *params;
        Strings expected;
        const char *leftInCallersText; // the caller's text up to its first NUL afterwards
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}, "a"},
        {"whole text", {"whole text"}, "whole text"},
        {"1,2,3,4,5,6,7", {"1", "2", "3", "4", "5"}, "1"},
        {"a,,b", {"a", "b"}, "a"},
        {",a,b,", {"a", "b"}, ",a"},
        {",,,a", {"a"}, ",,,a"},
        {" x , y ", {" x ", " y "}, " x "},
    };
    for (const auto &c : cases) {
        fakehost::reset();
        // The report writes into the text it is given, so it gets a writable copy. In "a,b,c" the
        // first comma becomes a NUL and "a" is left; in ",a,b," the leading comma is skipped but
        // stays, which leaves ",a".
        std::string text = c.params;
        displayDeploymentErrorMessage("KDY1001E", &text[0]);
        ASSERT_EQ(fakehost::state().messages.size(), 1u) << c.params;
        const fakehost::Message &m = fakehost::state().messages[0];
        EXPECT_EQ(m.kind, fakehost::Message::kCliXmlMsg);
        EXPECT_EQ(m.key, "KDY1001E");
        EXPECT_EQ(m.file, "vrx_ctrl_msg.xml");
        EXPECT_EQ(m.count, static_cast<int>(c.expected.size())) << c.params;
        EXPECT_EQ(m.params, c.expected) << c.params;
        for (const void *address : m.paramAddresses) // copies, never the caller's text
            EXPECT_TRUE(address < text.data() || address >= text.data() + text.size());
        EXPECT_STREQ(text.c_str(), c.leftInCallersText) << c.params;
    }
}

TEST_F(DeployStatusTest, ErrorReportWithoutParametersPassesNoList)
{
    // With nothing between the commas there are no parameters, and the list pointer itself must
    // then be null, not just the count zero.
    for (const char *params : {"", ",", ",,,"}) {
        fakehost::reset();
        std::string text = params;
        displayDeploymentErrorMessage("KDY1002E", &text[0]);
        ASSERT_EQ(fakehost::state().messages.size(), 1u) << '"' << params << '"';
        const fakehost::Message &m = fakehost::state().messages[0];
        EXPECT_TRUE(m.paramsNull) << '"' << params << '"';
        EXPECT_EQ(m.count, 0);
        EXPECT_EQ(m.file, "vrx_ctrl_msg.xml");
    }
}

TEST_F(DeployStatusTest, ErrorReportTracesEachParameterItPasses)
{
    // The capture must exist before the call, because it collects lines only during its own life.
    TraceCapture trace;
    std::string text = "p1,p2,p3,p4,p5,p6";
    displayDeploymentErrorMessage("KDY1003E", &text[0]);
    for (const char *line :
         {"param 1 = [p1]", "param 2 = [p2]", "param 3 = [p3]", "param 4 = [p4]", "param 5 = [p5]"})
        EXPECT_TRUE(trace.has(line)) << line;
    EXPECT_FALSE(trace.has("p6"));
}

} // namespace
