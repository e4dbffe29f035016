// The family's utilities: option collection, the record, the product-code clause, node host
// resolution, the release of value arrays and the message wrappers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "host/hostsvc.h"
#include "tests/vrxcli/clitest.h"
#include "tests/support/fakehost.h"
#include "vrx/cli/vrxcliutil.h"

namespace
{

using clitest::Argv;
using clitest::strings;

// Also the reference for the plain form, whose test repeats the names as a char array. The two
// lists must stay the same, or the match computed in that test no longer fits the call.
const std::vector<std::string> kTypeNames = {"-t", "--type", "--types"};

// One command line with the values to be collected from it. Both forms run on the same cases; the
// plain form has no upper-case switch, so its test compares without regard to case.
struct CollectCase {
    std::vector<std::string> args; // after the command name
    bool upperCase;
    std::vector<std::string> expected;
};

// Lets googletest print the arguments of a failing case instead of its raw bytes.
std::ostream &operator<<(std::ostream &out, const CollectCase &c)
{
    return out << clitest::join(c.args) << (c.upperCase ? " (upper)" : "");
}

// Holds no state; it exists so that both tests below share one parameter type and one list of
// cases.
class CollectTest : public testing::TestWithParam<CollectCase>
{
};

TEST_P(CollectTest, ArrayFormCollectsAfterTheFirstOccurrence)
{
    const CollectCase &c = GetParam();
    Argv argv(c.args);
    VRX::Array<VRX::String> names;
    for (const std::string &n : kTypeNames)
        names.append(VRX::String(n.c_str()));
    VRX::Array<VRX::String> values;
    values.append(VRX::String("kept")); // the list is only appended to

    getCmdLineArgsArray(argv.argc(), argv.argv(), names, values, c.upperCase);

    // The value put in beforehand must still come first. A call that cleared the list would lose
    // "kept", and one that inserted at the front would move it.
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(strings(values), expected);
}

TEST_P(CollectTest, PlainFormPointsAtTheArgumentsUnchanged)
{
    const CollectCase &c = GetParam();
    Argv argv(c.args);
    // The casts only fit the parameter type, which is not const. The names are literals, so the
    // call must not write to them.
    char *names[] = {const_cast<char *>("-t"), const_cast<char *>("--type"),
                     const_cast<char *>("--types")};
    // A non-null starting value makes two outcomes distinguishable: a pointer left alone and a
    // pointer set to null.
    char *marker[1] = {nullptr};
    char **values = marker; // must be replaced on a match, left alone otherwise
    char **untouched = values;
    // Starts at -1 so that a call which forgets to store the count fails even where no values are
    // expected.
    int count = -1;

    getCmdLineArgs(argv.argc(), argv.argv(), names, 3, &values, &count);

    EXPECT_EQ(count, static_cast<int>(c.expected.size()));
    // Works out independently whether an option name counts as found. The search starts at index 2
    // and stops before the last argument, since an option standing last has nothing after it.
    bool matched = false;
    for (int i = 2; i < argv.argc() - 1; ++i) {
        // Whole names are compared without regard to case, so "-T" matches "-t" but "-tt" does
        // not.
        for (const std::string &n : kTypeNames)
            matched = matched || strcasecmp(argv.argv()[i], n.c_str()) == 0;
    }
    // Without a match the pointer still addresses the local marker array, so the test must return
    // before the free below.
    if (!matched) {
        EXPECT_EQ(values, untouched);
        return;
    }
    // A match must deliver an array even when the count is 0, for example when another option
    // follows directly. The caller then frees it in the same way.
    ASSERT_NE(values, untouched);
    ASSERT_NE(values, nullptr);
    for (int i = 0; i < count; ++i) {
        // the argument strings themselves, never upper-cased, not copies
        EXPECT_EQ(strcasecmp(values[i], c.expected[static_cast<unsigned>(i)].c_str()), 0);
        // Compares addresses, not texts, to prove that the entry is the argument itself. Index 2
        // is the earliest place for an option name, so a value can only stand after it.
        bool isArgument = false;
        for (int j = 0; j < argv.argc(); ++j)
            isArgument = isArgument || (values[i] == argv.argv()[j] && j > 2);
        EXPECT_TRUE(isArgument) << i;
    }
    // Only the array belongs to the caller. Its entries point into argv and must not be freed
    // here.
    std::free(values);
}

// The cases fix the rules of collection: values end at the next option, a second "-t" adds nothing
// ("WV", "-t", "YB" gives just WV), an empty argument is kept as a value, and an option without
// values yields an empty list.
INSTANTIATE_TEST_SUITE_P(
    Options, CollectTest,
    testing::Values(CollectCase{{"-t", "wv", "yb", "-d"}, true, {"WV", "YB"}},
                    CollectCase{{"-t", "wv", "yb", "-d"}, false, {"wv", "yb"}},
                    CollectCase{{"-t", "WV", "-t", "YB"}, true, {"WV"}},
                    CollectCase{{"--types", "a", "-t", "b"}, false, {"a"}},
                    CollectCase{{"-t", "-d"}, true, {}}, CollectCase{{"-d", "-t"}, true, {}},
                    CollectCase{{"-T", "wv"}, true, {"WV"}},
                    CollectCase{{"--TYPES", "x1"}, false, {"x1"}},
                    CollectCase{{"--Type", "a", "", "b", "-s", "c"}, false, {"a", "", "b"}},
                    CollectCase{{"-s", "x", "--types", "wv", "yb"}, true, {"WV", "YB"}},
                    CollectCase{{"-tt", "wv"}, true, {}}, CollectCase{{}, true, {}}));

TEST(Record, InitClearsEveryFieldAndSetsOfflineFlag)
{
    EXPECT_TRUE(fakehost::runIsolated([] {
        AgentInfo info;
        // Fills the record with a non-zero byte first, so a field that the call skips shows up as
        // 'z'.
        std::memset(&info, 'z', sizeof info);
        // The function takes no argument and works on the record this global points to, so it must
        // be set before the call.
        m_currentAgentInfo = &info;
        initAgentInfoStruct();
        AgentInfo expected;
        std::memset(&expected, 0, sizeof expected);
        expected.onlineFlag = 'N';
        // Compares raw bytes, including the unused tail of text fields and any padding. Clearing
        // just the first character of each text would not pass.
        EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0);
        // The record is a local of this body, so the global must not keep pointing to it.
        m_currentAgentInfo = nullptr;
    }));
}

// A comma-separated code list and the text expected after the existing query; an empty text means
// that the query stays as it was.
struct ProductCase {
    const char *codes;
    std::string appended;
};

class ProductTypesTest : public testing::TestWithParam<ProductCase>
{
};

TEST_P(ProductTypesTest, AppendsOnePieceClause)
{
    const ProductCase &c = GetParam();
    fakehost::MessageBuffer buf;
    // The function appends, so the buffer needs a terminated text before the call.
    std::strcpy(*buf.slot(), "SELECT X");
    appendProductTypesQuery(c.codes, buf.slot());
    EXPECT_EQ(buf.text(), "SELECT X" + c.appended) << c.codes;
    // A correct text alone would not reveal a write past the buffer, so the sentinel is checked as
    // well.
    EXPECT_TRUE(buf.sentinelIntact());
}

// Empty pieces are skipped: ",WV,,YB," has five pieces and two codes. If no code is left there is
// no clause at all, not an empty pair of parentheses. Blanks are kept, a quote is doubled for the
// query, and &, < and > become XML entities.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProductTypesTest,
    testing::Values(ProductCase{"WV,YB,KP",
                                " AND (PRODUCT = 'WV' OR PRODUCT = 'YB' OR PRODUCT = 'KP')"},
                    ProductCase{",WV,,YB,", " AND (PRODUCT = 'WV' OR PRODUCT = 'YB')"},
                    ProductCase{"WV", " AND (PRODUCT = 'WV')"}, ProductCase{"", ""},
                    ProductCase{",,,", ""},
                    ProductCase{" WV,YB ", " AND (PRODUCT = ' WV' OR PRODUCT = 'YB ')"},
                    ProductCase{"O'K", " AND (PRODUCT = 'O''K')"},
                    ProductCase{"a&b<c>", " AND (PRODUCT = 'a&amp;b&lt;c&gt;')"}));

TEST(ProductTypes, ConstantTextStaysUnchanged)
{
    // The codes are a constant array, so splitting them in place, as strtok does, would be a write
    // to constant memory.
    static const char codes[] = "WV,YB";
    fakehost::MessageBuffer buf;
    appendProductTypesQuery(codes, buf.slot());
    EXPECT_STREQ(codes, "WV,YB");
}

TEST(ProductTypes, ClauseThatDoesNotFitLeavesFailure)
{
    fakehost::MessageBuffer buf;
    // Leaves room for 19 characters and the NUL within HX_MSGBUF_SIZE. The clause for three codes
    // takes 57 characters, and even one code takes 21.
    std::memset(*buf.slot(), 'q', HX_MSGBUF_SIZE - 20);
    (*buf.slot())[HX_MSGBUF_SIZE - 20] = '\0';
    appendProductTypesQuery("WV,YB,KP", buf.slot());
    // The failure reference replaces the whole text; neither the start of the query nor part of
    // the clause may remain.
    EXPECT_STREQ(buf.text(), "099E@S");
    EXPECT_TRUE(buf.sentinelIntact());

    // a failure stays: a later clause does not extend the reference
    appendProductTypesQuery("WV", buf.slot());
    // The clause for WV would fit behind the short reference, so this shows that the failure
    // itself is recognised and not just a lack of room.
    EXPECT_STREQ(buf.text(), "099E@S");
}

TEST(DeleteValuesArray, ReleasesEntriesAndArray)
{
    // The sanitizers report any entry or array left behind, or freed twice.
    EXPECT_EQ(deleteValuesArray(nullptr, 3), 0);

    // With a count of 0 no entry may be read, as the memory is uninitialised, but the array itself
    // still has to be released.
    char **empty = static_cast<char **>(std::malloc(sizeof(char *)));
    EXPECT_EQ(deleteValuesArray(empty, 0), 0);

    // A negative count is treated like 0: no entries, and the array is released all the same.
    char **negative = static_cast<char **>(std::malloc(sizeof(char *)));
    negative[0] = nullptr;
    EXPECT_EQ(deleteValuesArray(negative, -4), 0);

    // The entries come from strdup because the function frees them one by one. The null in the
    // middle must not end the loop, or "c" would be left behind.
    char **some = static_cast<char **>(std::malloc(3 * sizeof(char *)));
    some[0] = strdup("a");
    some[1] = nullptr;
    some[2] = strdup("c");
    EXPECT_EQ(deleteValuesArray(some, 3), 0);
}

// The parameter count selects the wrapper to call, and the flag is what that wrapper passes on.
struct WrapperCase {
    int params;
    bool flag;
};

class MessageWrapperTest : public testing::TestWithParam<WrapperCase>
{
protected:
    // The tests expect exactly one recorded message, so the records of the previous case must be
    // gone.
    void SetUp() override { fakehost::reset(); }
};

TEST_P(MessageWrapperTest, ShowsCopiesOfTheParameters)
{
    const WrapperCase &c = GetParam();
    // The second text is empty on purpose: it has to arrive as a parameter of its own and still be
    // counted.
    const char *p[] = {"first", "", "third"};
    switch (c.params) {
    case 1: displayOneParamMessage(p[0], "123I", "file.xml", c.flag); break;
    case 2: displayTwoParamMessage(p[0], p[1], "123I", "file.xml", c.flag); break;
    default: displayThreeParamMessage(p[0], p[1], p[2], "123I", "file.xml", c.flag); break;
    }
    // Stops the test here if nothing was recorded, because the next line takes the first element.
    ASSERT_EQ(fakehost::state().messages.size(), 1u);
    const fakehost::Message &m = fakehost::state().messages[0];
    EXPECT_EQ(m.kind, fakehost::Message::kDisplayMsg);
    EXPECT_EQ(m.key, "123I");
    EXPECT_EQ(m.file, "file.xml");
    EXPECT_EQ(m.a, 1);
    EXPECT_EQ(m.count, c.params);
    EXPECT_EQ(m.flag, c.flag ? 1 : 0);
    ASSERT_EQ(m.params.size(), static_cast<std::size_t>(c.params));
    for (int i = 0; i < c.params; ++i) {
        EXPECT_EQ(m.params[static_cast<unsigned>(i)], p[i]);
        // The recorded address must differ from the one passed in, which shows that the wrapper
        // hands on a copy and not the caller's constant text.
        EXPECT_NE(m.paramAddresses[static_cast<unsigned>(i)], static_cast<const void *>(p[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(Wrappers, MessageWrapperTest,
                         testing::Values(WrapperCase{1, true}, WrapperCase{1, false},
                                         WrapperCase{2, true}, WrapperCase{3, false}));

TEST(UnindentedMessage, PrintsTextWithBlankSeparator)
{
    fakehost::reset();
    // Just its address matters: the pointer has to come through unchanged.
    int opaque = 0;
    displayUnindentedMessage("some text", &opaque);
    ASSERT_EQ(fakehost::state().outputs.size(), 1u);
    const fakehost::Output &o = fakehost::state().outputs[0];
    EXPECT_EQ(o.text, "some text");
    EXPECT_EQ(o.opaque, &opaque);
    EXPECT_EQ(o.a, 1);
    EXPECT_EQ(o.b, 1);
    EXPECT_EQ(o.separator, " ");
    EXPECT_EQ(o.c, 0);
}

// --- node host resolution ------------------------------------------------------------

const std::string k32(32, 'h');
// One character over the longest accepted name: 32 characters are stored, 33 are refused and not
// cut short.
const std::string k33(33, 'h');

// If `delivered` is false, `name` is not looked at; the output pointer must stay null and the
// record must keep its old host name.
struct HostaddrCase {
    std::string hostaddr;
    bool delivered;
    std::string name;
};

class HostaddrTest : public testing::TestWithParam<HostaddrCase>
{
};

TEST_P(HostaddrTest, CutsTheFirstNameElement)
{
    const HostaddrCase &c = GetParam();
    EXPECT_TRUE(fakehost::runIsolated([&c] {
        AgentInfo info;
        std::memset(&info, 0, sizeof info);
        std::strcpy(info.hostName, "old");
        m_currentAgentInfo = &info;
        char *name = nullptr;
        // The result is 0 whether or not a name was found, so a caller has to look at the pointer
        // to tell the two apart.
        EXPECT_EQ(getHostnameFromHostaddrResponse(c.hostaddr.c_str(), &name), 0);
        if (c.delivered) {
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(std::string(info.hostName), c.name);
        } else {
            EXPECT_EQ(name, nullptr);
            EXPECT_STREQ(info.hostName, "old");
        }
        // A delivered name belongs to the caller and is released with free, which does nothing
        // when the pointer is still null.
        std::free(name);
        m_currentAgentInfo = nullptr;
    })) << c.hostaddr;
}

// An empty element counts as a name, "". A closing tag ahead of the first opening tag refuses the
// whole text, even if a complete element follows, and so does a '*' anywhere in the name.
INSTANTIATE_TEST_SUITE_P(
    Values, HostaddrTest,
    testing::Values(HostaddrCase{"ip:1.2.3.4<NM>hostA</NM>port", true, "hostA"},
                    HostaddrCase{"<NM></NM>", true, ""},
                    HostaddrCase{"<NM>a</NM><NM>b</NM>", true, "a"},
                    HostaddrCase{"</NM><NM>a</NM>", false, ""}, HostaddrCase{"<NM>a", false, ""},
                    HostaddrCase{"a</NM>", false, ""}, HostaddrCase{"", false, ""},
                    HostaddrCase{"<NM>" + k32 + "</NM>", true, k32},
                    HostaddrCase{"<NM>" + k33 + "</NM>", false, ""},
                    HostaddrCase{"<NM>*</NM>", false, ""},
                    HostaddrCase{"ip<NM>h*</NM>", false, ""}));

// Everything a setup call leaves behind, copied out because the record and the message buffer end
// with runSetup.
struct SetupResult {
    int rc;
    std::string msg;
    char queryReady, completion;
    int queryType;
};

SetupResult runSetup(const char *node, bool authorized)
{
    fakehost::state().authorized = authorized;
    AgentInfo info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.nodeId, node);
    m_currentAgentInfo = &info;
    fakehost::MessageBuffer buf;
    SetupResult r;
    // Both flags start as 'N', so a 'Y' afterwards can only come from the call.
    r.queryReady = 'N';
    r.completion = 'N';
    r.rc = setupGetNodeHostnameQuery(buf.slot(), &r.queryReady, &r.completion);
    r.msg = buf.text();
    // Read after the call, since the query type is handed over in a global and not through a
    // parameter.
    r.queryType = m_currentQueryType;
    m_currentAgentInfo = nullptr;
    EXPECT_TRUE(buf.sentinelIntact());
    return r;
}

TEST(NodeHostnameSetup, ComposesTheQueryForOperatingSystemAgents)
{
    EXPECT_TRUE(fakehost::runIsolated([] {
        // The node holds a quote and an ampersand to show both steps of escaping: the quote is
        // doubled and & becomes &amp; in the query.
        SetupResult r = runSetup("node'A&", true);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.msg, "SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE='node''A&amp;'"
                         " AND (PRODUCT = 'WV' OR PRODUCT = 'YB' OR PRODUCT = 'KP')");
        EXPECT_EQ(r.queryReady, 'Y');
        EXPECT_EQ(r.completion, 'N');
        EXPECT_EQ(r.queryType, GET_NODE_HOSTNAME);
        // Setup just composes the text; sending it is left to the caller, so no request may be
        // recorded.
        EXPECT_TRUE(fakehost::state().requests.empty());
    }));
}

TEST(NodeHostnameSetup, RefusedUserGetsNoQuery)
{
    EXPECT_TRUE(fakehost::runIsolated([] {
        // Set to another type beforehand, so the check at the end can show that a refusal leaves
        // it alone.
        m_currentQueryType = GET_MANAGED_SYSTEM_INFO;
        SetupResult r = runSetup("nodeA", false);
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.msg, "001E@S");
        EXPECT_EQ(r.queryReady, 'N');
        // A refusal sets completion to 'Y' and leaves queryReady at 'N', the reverse of the
        // successful case, with the message in place of a query.
        EXPECT_EQ(r.completion, 'Y');
        EXPECT_EQ(r.queryType, GET_MANAGED_SYSTEM_INFO);
    }));
}

// One answer to the host address query with its outcome. `rowsParsed` tells whether the rows were
// parsed after the child element had been looked for.
struct ProcessCase {
    const char *name;
    std::string response;
    int rc;
    std::string hostName; // the record's field afterwards
    bool rowsParsed;
};

std::ostream &operator<<(std::ostream &out, const ProcessCase &c)
{
    return out << c.name;
}

class NodeHostnameProcessTest : public testing::TestWithParam<ProcessCase>
{
};

TEST_P(NodeHostnameProcessTest, StoresHostNameOrReportsTheNode)
{
    const ProcessCase &c = GetParam();
    EXPECT_TRUE(fakehost::runIsolated([&c] {
        AgentInfo info;
        std::memset(&info, 0, sizeof info);
        // The quote shows that the error message carries the node as it is, without the doubling
        // used in the query.
        std::strcpy(info.nodeId, "node'A");
        std::strcpy(info.hostName, "old");
        m_currentAgentInfo = &info;
        fakehost::MessageBuffer buf;
        std::strcpy(*buf.slot(), "query");
        // 'q' is neither of the values in use, so any write to queryReady would be noticed.
        char queryReady = 'q', completion = 'N';

        int rc = processGetNodeHostnameQuery(c.response.c_str(), buf.slot(), &queryReady,
                                             &completion, "004E");

        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(std::string(info.hostName), c.hostName);
        EXPECT_EQ(queryReady, 'q');
        // On success the buffer and completion stay untouched; on either failure code the node
        // message replaces the buffer text and completion becomes 'Y'.
        if (c.rc == 0) {
            EXPECT_STREQ(buf.text(), "query");
            EXPECT_EQ(completion, 'N');
        } else {
            EXPECT_STREQ(buf.text(), "004E@S@2@node'A@HP"); // the node as typed
            EXPECT_EQ(completion, 'Y');
        }
        const fakehost::State &s = fakehost::state();
        // The child element is looked for exactly once in every case, before any fallback to the
        // rows.
        ASSERT_EQ(s.childParses.size(), 1u);
        EXPECT_EQ(s.childParses[0].element, "HOSTADDR");
        EXPECT_EQ(s.childParses[0].child, "NM");
        EXPECT_EQ(s.parses.size(), c.rowsParsed ? 1u : 0u);
        if (!s.parses.empty()) {
            EXPECT_EQ(s.parses[0].columns, 1);
        }
        EXPECT_TRUE(buf.sentinelIntact());
        m_currentAgentInfo = nullptr;
    }));
}

// A row with a usable name, added to answers whose child result must decide. Had the rows been
// used there, the host would become hostB.
const std::string kRowA = fakehost::rows({{"x<NM>hostB</NM>y"}});

// A failed child parse gives 9 and no fallback, even with a good row present. Without a child the
// first row is used, and failure there gives 8. A child that is too long or holds '*' also gives 8
// without trying the rows.
INSTANTIATE_TEST_SUITE_P(
    Answers, NodeHostnameProcessTest,
    testing::Values(
        ProcessCase{"child value", fakehost::child("hostA", 0, kRowA), 0, "hostA", false},
        ProcessCase{"empty child value", fakehost::child(""), 0, "", false},
        ProcessCase{"child parse fails", fakehost::noChild(5, kRowA), 9, "old", false},
        ProcessCase{"child parse fails with text", fakehost::child("hostA", 5), 9, "old", false},
        ProcessCase{"row value", kRowA, 0, "hostB", true},
        ProcessCase{"row parse fails", fakehost::rows({{"<NM>h</NM>"}}, 3), 8, "old", true},
        ProcessCase{"no rows", fakehost::rows({}), 8, "old", true},
        ProcessCase{"only the first row", fakehost::rows({{"none"}, {"<NM>h</NM>"}}), 8, "old",
                    true},
        ProcessCase{"child of 32", fakehost::child(k32), 0, k32, false},
        ProcessCase{"child of 33", fakehost::child(k33), 8, "old", false},
        ProcessCase{"row name of 33", fakehost::rows({{"<NM>" + k33 + "</NM>"}}), 8, "old", true},
        ProcessCase{"child that is the wildcard", fakehost::child("*"), 8, "old", false},
        ProcessCase{"child with the wildcard", fakehost::child("ho*st", 0, kRowA), 8, "old", false},
        ProcessCase{"row name with the wildcard", fakehost::rows({{"<NM>*</NM>"}}), 8, "old",
                    true}));

} // namespace
