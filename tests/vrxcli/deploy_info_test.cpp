// The managed-system information queries: each exchange (setup, answer, process), their
// failures, the chained calling orders, and the two answer tests.

#include <string>
#include <vector>

#include "tests/vrxcli/deployfixture.h"

namespace
{

using deploytest::DeployTest;
using deploytest::setField;
using deploytest::TraceCapture;
using fakehost::child;
using fakehost::noChild;
using fakehost::rows;

// The host name sits between escaped NM marks with a wildcard on either side, so it matches
// anywhere in HOSTADDR but only as a whole name.
const char kOsQueryForHostA[] =
    "SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '*&lt;NM&gt;hostA&lt;/NM&gt;*' AND "
    "(PRODUCT = 'WV' OR PRODUCT = 'YB' OR PRODUCT = 'KP')";

class InfoTest : public DeployTest
{
};

// --- code 1 and its follow-up, code 2 ---------------------------------------------------

TEST_F(InfoTest, ManagedSystemThenItsOperatingSystemAgent)
{
    // The record is both input and output of the exchange: setup reads the name from here, and
    // process writes the answer into other fields of the same record.
    setField(agent_.managedSystemName, "msA");
    ASSERT_EQ(setupGetManagedSystemInfoQuery(msgBuf(), &ready_, &done_), 0);
    EXPECT_EQ(msg(), "SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM Q7SRV.INODESTS "
                     "WHERE NODE='msA'");
    EXPECT_EQ(m_currentQueryType, GET_MANAGED_SYSTEM_INFO);
    EXPECT_EQ(ready_, 'Y');
    EXPECT_EQ(done_, 'N');

    // The row has a host name of its own, to show that the child value is preferred when both are
    // present.
    fakehost::answer(
        child("hostA", 0, rows({{"UX", "<NM>ignored</NM>", "Yes", "06.30.02", "LVL=02"}})));
    // Set back by hand so that the Y expected below can only come from the process call.
    ready_ = 'N';
    // Processing the first answer also prepares the second query: it fills the message buffer,
    // moves the query type on and raises ready_, while done_ stays N because the exchange is not
    // over.
    ASSERT_EQ(processGetManagedSystemInfoQuery(send(), msgBuf(), &ready_, &done_), 0);
    EXPECT_STREQ(agent_.productCode, "UX");
    EXPECT_EQ(agent_.onlineFlag, 'Y');
    EXPECT_STREQ(agent_.version, "06.30.02");
    EXPECT_STREQ(agent_.hostName, "hostA");
    EXPECT_EQ(msg(), kOsQueryForHostA);
    EXPECT_EQ(m_currentQueryType, GET_MANAGED_OS_INFO);
    EXPECT_EQ(ready_, 'Y');
    EXPECT_EQ(done_, 'N');
    ASSERT_EQ(fakehost::state().parses.size(), 1u);
    EXPECT_EQ(fakehost::state().parses[0].columns, 5);

    fakehost::answer(rows({{"nodeA"}, {"nodeB"}}));
    ready_ = 'N';
    // The last argument is the message number used when no agent is found; with a usable row it
    // plays no part.
    EXPECT_EQ(processGetManagedOSInfoQuery(send(), msgBuf(), &ready_, &done_, "042E"), 0);
    // Only the first of the two rows is taken.
    EXPECT_STREQ(agent_.nodeId, "nodeA");
    EXPECT_EQ(fakehost::state().parses.back().columns, 1);
    EXPECT_EQ(m_currentQueryType, GET_MANAGED_OS_INFO) << "kept after the answer";
    EXPECT_EQ(ready_, 'N');
    EXPECT_EQ(done_, 'N');
    // Exactly two queries went out, in this order; the second answer starts no further one.
    EXPECT_EQ(fakehost::state().queries(),
              (std::vector<std::string>{"SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED "
                                        "FROM Q7SRV.INODESTS WHERE NODE='msA'",
                                        kOsQueryForHostA}));
}

TEST_F(InfoTest, ManagedSystemQueryDoublesQuotes)
{
    // The quote must be doubled, or it would end the SQL literal early.
    setField(agent_.managedSystemName, "it's");
    ASSERT_EQ(setupGetManagedSystemInfoQuery(msgBuf(), &ready_, &done_), 0);
    EXPECT_EQ(msg(), "SELECT PRODUCT, HOSTADDR, Q7ONLINE, VERSION, RESERVED FROM Q7SRV.INODESTS "
                     "WHERE NODE='it''s'");
}

TEST_F(InfoTest, RefusedUserGetsBothFlagsAndNoQuery)
{
    fakehost::state().authorized = false;
    // A value that no setup in these tests assigns, so any change to the query type would be seen.
    m_currentQueryType = 99;
    setField(agent_.managedSystemName, "msA");
    EXPECT_EQ(setupGetManagedSystemInfoQuery(msgBuf(), &ready_, &done_), 2);
    EXPECT_EQ(msg(), "001E@S");
    // A refusal raises both flags, whereas a failure while processing an answer raises done_
    // alone.
    EXPECT_EQ(ready_, 'Y');
    EXPECT_EQ(done_, 'Y');
    EXPECT_EQ(m_currentQueryType, 99);
}

TEST_F(InfoTest, ManagedSystemAnswerFindsTheHostName)
{
    // The host name comes from the child value if there is one, otherwise from between the NM
    // marks in the first row's HOSTADDR. An empty child value still counts as found and gives an
    // empty name.
    const struct {
        const char *name;
        std::string response;
        const char *hostName;
    } cases[] = {
        {"child value", child("hostA", 0, rows({{"WV", "<NM>other</NM>", "N", "1"}})), "hostA"},
        {"row HOSTADDR when no child value",
         rows({{"WV", "ip:1.2.3.4<NM>hostB</NM>port", "N", "1"}}), "hostB"},
        {"row HOSTADDR when the extraction fails",
         noChild(7, rows({{"WV", "<NM>hostC</NM>", "N", "1"}})), "hostC"},
        {"first row only",
         rows({{"WV", "<NM>hostD</NM>", "N", "1"}, {"YB", "<NM>hostE</NM>", "Y", "2"}}), "hostD"},
        {"32 characters fit", child(std::string(32, 'h'), 0, rows({{"WV", "", "N", "1"}})),
         "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"},
        {"empty name", child("", 0, rows({{"WV", "", "N", "1"}})), ""},
    };
    for (const auto &c : cases) {
        setField(agent_.managedSystemName, "msA");
        // The old value must be replaced in every case, including the one that expects an empty
        // name.
        setField(agent_.hostName, "before");
        done_ = 'N';
        EXPECT_EQ(processGetManagedSystemInfoQuery(c.response.c_str(), msgBuf(), &ready_, &done_),
                  0)
            << c.name;
        EXPECT_STREQ(agent_.hostName, c.hostName) << c.name;
        EXPECT_STREQ(agent_.productCode, "WV") << c.name;
        EXPECT_EQ(done_, 'N') << c.name;
    }
}

TEST_F(InfoTest, ManagedSystemAnswerFailures)
{
    // This length and the two below are too long for their fields. For the host name 33 is one
    // more than the 32 accepted in the test above.
    const std::string longProduct(33, 'P');
    const std::string longVersion(13, '9');
    const std::string longHost(33, 'h');
    const struct {
        const char *name;
        std::string response;
        // A fault in the row gives 9 and a message that names the managed system. A fault in the
        // host name, found after the row was accepted, gives 8 and the general message.
        int rc;
        const char *message;
        bool fieldsSet; // productCode, onlineFlag and version already copied from the row
    } cases[] = {
        {"parse fails", rows({{"WV", "<NM>h</NM>", "Y", "1"}}, 3), 9, "005E@S@2@msA@HP", false},
        {"no rows", child("hostA"), 9, "005E@S@2@msA@HP", false},
        {"PRODUCT too long", rows({{longProduct, "<NM>h</NM>", "Y", "1"}}), 9, "005E@S@2@msA@HP",
         false},
        {"VERSION too long", rows({{"WV", "<NM>h</NM>", "Y", longVersion}}), 9, "005E@S@2@msA@HP",
         false},
        {"no host name anywhere", rows({{"WV", "<NM>h", "Y", "1"}}), 8, "099E@S", true},
        {"host name of 33 characters", child(longHost, 0, rows({{"WV", "", "Y", "1"}})), 8,
         "099E@S", true},
        {"too long in HOSTADDR", rows({{"WV", "<NM>" + longHost + "</NM>", "Y", "1"}}), 8, "099E@S",
         true},
        /* Held like a name too long: a wildcard in a host name would widen the query. */
        {"wildcard as the child value", child("*", 0, rows({{"WV", "", "Y", "1"}})), 8, "099E@S",
         true},
        {"wildcard in HOSTADDR", rows({{"WV", "<NM>h*st</NM>", "Y", "1"}}), 8, "099E@S", true},
    };
    for (const auto &c : cases) {
        // Clears the whole record, so that fields expected to stay empty do not hold values from
        // the case before. The name is set again afterwards because the message quotes it.
        std::memset(&agent_, 0, sizeof agent_);
        setField(agent_.managedSystemName, "msA");
        setField(agent_.hostName, "before");
        m_currentQueryType = GET_MANAGED_SYSTEM_INFO;
        ready_ = 'N';
        done_ = 'N';
        EXPECT_EQ(processGetManagedSystemInfoQuery(c.response.c_str(), msgBuf(), &ready_, &done_),
                  c.rc)
            << c.name;
        EXPECT_EQ(msg(), c.message) << c.name;
        EXPECT_EQ(done_, 'Y') << c.name;
        EXPECT_EQ(ready_, 'N') << c.name;
        // No follow-up query is prepared after a failure, so the query type stays at the first
        // code.
        EXPECT_EQ(m_currentQueryType, GET_MANAGED_SYSTEM_INFO) << c.name;
        EXPECT_STREQ(agent_.hostName, "before") << c.name;
        // When VERSION is too long the product code is empty as well: the row's values are all
        // checked before the first is copied.
        EXPECT_STREQ(agent_.productCode, c.fieldsSet ? "WV" : "") << c.name;
        EXPECT_STREQ(agent_.version, c.fieldsSet ? "1" : "") << c.name;
        EXPECT_EQ(agent_.onlineFlag, c.fieldsSet ? 'Y' : '\0') << c.name;
    }
}

TEST_F(InfoTest, OperatingSystemAgentAnswers)
{
    // The longest NODE that is accepted; one more character turns the answer into "not found",
    // code 6.
    const std::string node64(64, 'n');
    const struct {
        const char *name;
        std::string response;
        // Status 5 is not a failure by itself: with a row the node is stored and 5 is handed on,
        // without rows the result is 6. Status 3 gives 8 and the general message in place of the
        // caller's.
        int rc;
        const char *message; // null: the buffer is untouched
        const std::string nodeId;
    } cases[] = {
        {"one row", rows({{"nodeA"}}), 0, nullptr, "nodeA"},
        {"status 5 with a row", rows({{"nodeA"}}, 5), 5, nullptr, "nodeA"},
        {"64 characters fit", rows({{node64}}), 0, nullptr, node64},
        {"no rows", rows({}), 6, "042E@S", "before"},
        {"status 5 without rows", rows({}, 5), 6, "042E@S", "before"},
        {"parse fails", rows({{"nodeA"}}, 3), 8, "099E@S", "before"},
        {"NODE too long", rows({{node64 + "n"}}), 6, "042E@S", "before"},
    };
    for (const auto &c : cases) {
        setField(agent_.nodeId, "before");
        // Stands for the query just sent. The cases without a message must leave it as it is.
        std::strcpy(*msgBuf(), "query");
        ready_ = 'N';
        done_ = 'N';
        EXPECT_EQ(
            processGetManagedOSInfoQuery(c.response.c_str(), msgBuf(), &ready_, &done_, "042E"),
            c.rc)
            << c.name;
        EXPECT_EQ(msg(), c.message != nullptr ? c.message : "query") << c.name;
        // done_ is raised exactly in the cases that leave a message.
        EXPECT_EQ(done_, c.message != nullptr ? 'Y' : 'N') << c.name;
        EXPECT_EQ(ready_, 'N') << c.name;
        EXPECT_EQ(agent_.nodeId, c.nodeId) << c.name;
    }
}

// --- code 4 then code 6: the agent of a product on a node's host -------------------------

TEST_F(InfoTest, AgentOfAProductOnANodesHost)
{
    setField(agent_.nodeId, "nodeA");
    // In lower case on purpose: the query must contain WV while the record keeps wv.
    setField(agent_.productCode, "wv");
    ASSERT_EQ(setupGetNodeHostnameQuery(msgBuf(), &ready_, &done_), 0);
    ASSERT_EQ(ready_, 'Y');
    fakehost::answer(child("hostA"));
    // Stores the host name that the next setup reads from the record, so the two exchanges must
    // run in this order.
    ASSERT_EQ(processGetNodeHostnameQuery(send(), msgBuf(), &ready_, &done_, "004E"), 0);
    ASSERT_STREQ(agent_.hostName, "hostA");

    TraceCapture trace;
    ready_ = 'N';
    // Returns nothing; the caller learns from ready_ whether a query was prepared.
    setupGetAgentManagedSystemInfoQuery(msgBuf(), &ready_);
    const char *query = "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
                        "'*&lt;NM&gt;hostA&lt;/NM&gt;*' AND PRODUCT = 'WV'";
    EXPECT_EQ(msg(), query);
    EXPECT_STREQ(agent_.productCode, "wv") << "the record keeps its own case";
    EXPECT_EQ(m_currentQueryType, GET_AGENT_MANAGED_SYSTEM_INFO);
    EXPECT_EQ(ready_, 'Y');
    EXPECT_TRUE(trace.has(std::string("GET_AGENT_MANAGED_SYSTEM_INFO QUERY = [") + query + "]"));

    // Two rows that differ in every column, so a value taken from the second would show.
    fakehost::answer(rows({{"agentA", "Y", "07.10"}, {"agentB", "N", "01.00"}}));
    ready_ = 'N';
    EXPECT_EQ(processGetAgentManagedSystemInfoQuery(send(), msgBuf(), &ready_, &done_), 0);
    EXPECT_STREQ(agent_.managedSystemName, "agentA");
    EXPECT_EQ(agent_.onlineFlag, 'Y');
    EXPECT_STREQ(agent_.version, "07.10");
    EXPECT_EQ(fakehost::state().parses.back().columns, 3);
    EXPECT_EQ(ready_, 'N');
    EXPECT_EQ(done_, 'N');
}

TEST_F(InfoTest, AgentQueryQuotesTheHostName)
{
    // Needs both kinds of escaping: the quote is doubled for SQL and the ampersand becomes &amp;,
    // which gives o''neil&amp;co between the marks.
    setField(agent_.hostName, "o'neil&co");
    setField(agent_.productCode, "yb");
    setupGetAgentManagedSystemInfoQuery(msgBuf(), &ready_);
    EXPECT_EQ(msg(), "SELECT NODE, Q7ONLINE, VERSION FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE "
                     "'*&lt;NM&gt;o''neil&amp;co&lt;/NM&gt;*' AND PRODUCT = 'YB'");
}

TEST_F(InfoTest, AgentAnswerFailures)
{
    const struct {
        const char *name;
        std::string response;
    } cases[] = {
        {"parse fails", rows({{"agentA", "Y", "1"}}, 3)},
        {"no rows", rows({})},
        {"NODE too long", rows({{std::string(65, 'a'), "Y", "1"}})},
        {"VERSION too long", rows({{"agentA", "Y", std::string(13, '1')}})},
    };
    for (const auto &c : cases) {
        setField(agent_.managedSystemName, "before");
        // The failure message quotes the product code as the record has it, in lower case, unlike
        // the query.
        setField(agent_.productCode, "wv");
        agent_.onlineFlag = 'N';
        done_ = 'N';
        ready_ = 'N';
        // All four failures share one code and one message, so the caller cannot tell a bad parse
        // from an absent agent.
        EXPECT_EQ(
            processGetAgentManagedSystemInfoQuery(c.response.c_str(), msgBuf(), &ready_, &done_), 9)
            << c.name;
        EXPECT_EQ(msg(), "013E@S@2@wv@HP") << c.name;
        EXPECT_EQ(done_, 'Y') << c.name;
        EXPECT_EQ(ready_, 'N') << c.name;
        // A VERSION that is too long also leaves the name and the flag alone, so nothing is copied
        // until the whole row has been accepted.
        EXPECT_STREQ(agent_.managedSystemName, "before") << c.name;
        EXPECT_EQ(agent_.onlineFlag, 'N') << c.name;
    }
}

// --- code 7: the systems that report through an agent ------------------------------------

TEST_F(InfoTest, SystemsManagedByAnAgent)
{
    setField(agent_.managedSystemName, "agentA");
    // The name in the query comes from the argument. The record's managedSystemName, set above, is
    // what the list starts with when the answer is processed.
    setupGetSystemsManagedByAgent(msgBuf(), &ready_, "agentA");
    EXPECT_EQ(msg(), "SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE='agentA'");
    EXPECT_EQ(m_currentQueryType, GET_SYSTEMS_MANAGED_BY_AGENT);
    EXPECT_EQ(ready_, 'Y');

    const struct {
        const char *name;
        std::string response;
        const char *list;
    } cases[] = {
        {"two rows", rows({{"b"}, {"c"}}), "agentA, b, c"},
        {"no rows", rows({}), "agentA"},
        {"parse fails", rows({{"b"}}, 3), "agentA"},
    };
    for (const auto &c : cases) {
        // Old content must go even when no row arrives; the list is then the agent's name alone.
        setField(agent_.managedSystemList, "stale");
        std::strcpy(*msgBuf(), "query");
        ready_ = 'N';
        done_ = 'N';
        // A failed parse is no error here: the result is 0, no message is written and done_ stays
        // N, just as for an agent without systems.
        EXPECT_EQ(processGetSystemsManagedByAgent(c.response.c_str(), msgBuf(), &ready_, &done_), 0)
            << c.name;
        EXPECT_STREQ(agent_.managedSystemList, c.list) << c.name;
        EXPECT_EQ(msg(), "query") << c.name;
        EXPECT_EQ(ready_, 'N') << c.name;
        EXPECT_EQ(done_, 'N') << c.name;
    }
}

TEST_F(InfoTest, SystemsListTakesWholeNamesOnly)
{
    // "A" and 96 names of 64 characters, each after ", ", fill 6,337 characters; a name of
    // 61 fills the list's 6,400 exactly, and the next one is left out.
    setField(agent_.managedSystemName, "A");
    std::vector<std::vector<std::string>> names;
    std::string expected = "A";
    for (int i = 0; i < 96; ++i) {
        // Four digits and 60 letters make 64 characters, and the number keeps every name
        // different.
        std::string name = std::to_string(1000 + i) + std::string(60, 'x');
        names.push_back({name});
        expected += ", " + name;
    }
    names.push_back({std::string(61, 'L')});
    expected += ", " + std::string(61, 'L');
    // With the list full, even the three characters of ", z" do not fit.
    names.push_back({"z"});
    names.push_back({"y"});
    // Guards the arithmetic: 1 + 96 * 66 + 63 = 6400. If the names were changed, the test would
    // stop here and not pass without reaching the limit.
    ASSERT_EQ(expected.size(), 6400u);

    TraceCapture trace;
    EXPECT_EQ(processGetSystemsManagedByAgent(rows(names).c_str(), msgBuf(), &ready_, &done_), 0);
    EXPECT_EQ(std::string(agent_.managedSystemList), expected);
    // The row was read and traced, but the next check shows that it was never appended. Only the
    // end of the trace is printed on failure because the full text is long.
    EXPECT_TRUE(trace.has("[z]")) << trace.text().substr(trace.text().size() - 400);
    EXPECT_FALSE(trace.has("appending managed system [z]"));
    EXPECT_EQ(done_, 'N');
}

TEST_F(InfoTest, SetupThatDoesNotFitLeavesTheFailureReference)
{
    m_currentQueryType = 99;
    // The name alone is as long as the whole message buffer, so the query around it cannot fit.
    const std::string agentName(HX_MSGBUF_SIZE, 'a');
    setupGetSystemsManagedByAgent(msgBuf(), &ready_, agentName.c_str());
    EXPECT_EQ(msg(), "099E@S");
    // ready_ stays N, which keeps the caller from sending the failure reference as if it were a
    // query.
    EXPECT_EQ(ready_, 'N');
    EXPECT_EQ(m_currentQueryType, 99);

    // The same setup works again with a name that fits, so the failure leaves nothing behind that
    // blocks it.
    setupGetSystemsManagedByAgent(msgBuf(), &ready_, "it's");
    EXPECT_EQ(msg(), "SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE='it''s'");
}

// --- answer tests --------------------------------------------------------------------------

TEST_F(InfoTest, IsManagedSystemOnlineReadsTheFirstRowsColumn)
{
    const struct {
        const char *name;
        std::string response;
        int rc;
        // Decided by the first character alone, and only by a capital Y: Yes counts as online, y
        // does not.
        int online;
    } cases[] = {
        {"Y", rows({{"ms", "WV", "Y"}}), 0, 1},
        {"Yes", rows({{"ms", "WV", "Yes"}}), 0, 1},
        {"lower-case y", rows({{"ms", "WV", "y"}}), 0, 0},
        {"N", rows({{"ms", "WV", "N"}}), 0, 0},
        {"empty", rows({{"ms", "WV", ""}}), 0, 0},
        {"first row only", rows({{"ms", "WV", "N"}, {"ms2", "WV", "Y"}}), 0, 0},
        {"no rows", rows({}), 8, 0},
        {"parse fails", rows({{"ms", "WV", "Y"}}, 3), 8, 0},
    };
    for (const auto &c : cases) {
        // Neither 0 nor 1, so the check shows that the output is written in every case, including
        // the failures.
        int online = -1;
        // The row has 3 columns and the flag is in column 2, counted from 0.
        EXPECT_EQ(isManagedSystemOnline(c.response.c_str(), &online, 3, 2), c.rc) << c.name;
        EXPECT_EQ(online, c.online) << c.name;
        EXPECT_EQ(fakehost::state().parses.back().columns, 3) << c.name;
    }
}

TEST_F(InfoTest, IsManagedSystemOnlineRefusesAColumnOutsideTheRow)
{
    const std::string response = rows({{"ms", "Y"}});
    // With two columns the valid indexes are 0 and 1. The value 2 is the first one past the row,
    // and -1 would slip past a check of the upper end only.
    for (int column : {-1, 2, 5}) {
        int online = -1;
        EXPECT_EQ(isManagedSystemOnline(response.c_str(), &online, 2, column), 8) << column;
        EXPECT_EQ(online, 0) << column;
    }
    int online = -1;
    // The last valid index, with the same response, shows that the refusals came from the column
    // and not from the data.
    EXPECT_EQ(isManagedSystemOnline(response.c_str(), &online, 2, 1), 0);
    EXPECT_EQ(online, 1);
}

TEST_F(InfoTest, DoesEntityExistAnswersWhetherThereAreRows)
{
    const struct {
        const char *name;
        std::string response;
        // A failed parse also gives 0, so the answer does not separate "no such entity" from
        // "could not be read".
        int exists;
    } cases[] = {
        {"one row", rows({{"a"}}), 1},
        {"two rows", rows({{"a"}, {"b"}}), 1},
        {"no rows", rows({}), 0},
        {"parse fails", rows({{"a"}}, 3), 0},
    };
    for (const auto &c : cases) {
        std::strcpy(*msgBuf(), "untouched");
        EXPECT_EQ(doesEntityExist(c.response.c_str()), c.exists) << c.name;
        EXPECT_EQ(fakehost::state().parses.back().columns, 1) << c.name;
        EXPECT_EQ(msg(), "untouched");
    }
}

} // namespace
