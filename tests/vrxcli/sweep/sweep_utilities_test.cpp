// The allocation-failure sweep over the deployment family's utilities: the information-query
// exchanges, the status query and error report, encryption and decryption, the prompt, the
// message wrappers, and the option collectors and clause builders the family shares.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/cry.h"
#include "tests/support/fakehost.h"
#include "tests/vrxcli/sweep/sweep.h"

namespace
{

using sweep::kNoResult;
using sweep::kUntouched;
using sweep::OutOfMemory;
using sweep::Path;
using sweep::Run;

// How running out of memory ends each kind of function.
const OutOfMemory kWithCompletion = {8, "099E@S", 'Y', kUntouched};
// Used for functions that take the message buffer but no completion flag, here encryption and
// decryption: the code and message are those of kWithCompletion, and the flag must stay as it was.
const OutOfMemory kWithBuffer = {8, "099E@S", kUntouched, kUntouched};
// Used for functions that are handed no message buffer. The null stands where the message would
// be, so the return code alone tells how the call ended.
const OutOfMemory kCodeOnly = {8, nullptr, kUntouched, kUntouched};
// Used for functions that return void: their paths never assign run.rc, hence kNoResult, and the
// message in the buffer is the only sign of the failure.
const OutOfMemory kVoidWithBuffer = {kNoResult, "099E@S", kUntouched, kUntouched};
// Used for functions that neither return a code nor take the message buffer, such as the message
// wrappers and the option collectors.
const OutOfMemory kNothingShown = {kNoResult, nullptr, kUntouched, kUntouched};

// The name between the NM tags has 24 characters, more than the 15 that libstdc++ or the 22 that
// libc++ keeps inside a std::string, so a std::string copy of it has to allocate. An IP element
// follows, so reading on to the end of the text would give a wrong name.
const char kHostaddr[] = "ip.pipe:#10.0.0.1[1918]<NM>host-of-the-node-epsilon</NM><IP>x</IP>";
const char kSecret[] = "a secret text longer than the inline capacity of a string";

// N is deduced from the array, so the field's own size bounds the copy, and passing a plain
// pointer does not compile. A longer value is cut, a shorter one is padded with zeros.
template <std::size_t N> void setField(char (&field)[N], const char *value)
{
    std::strncpy(field, value, N - 1);
    // strncpy writes no terminator when the value has N - 1 or more characters. With N = 4 and
    // "abcd" it copies "abc", and this line ends the text.
    field[N - 1] = '\0';
}

// A record as the family's commands fill it before their queries.
void fillRecord(Run &run)
{
    run.useRecord();
    // The values are long on purpose: this one has 28 characters, so a std::string made from it in
    // full needs a heap block, which gives the sweep an allocation to fail.
    setField(run.agent.managedSystemName, "managed-system-number-one:LZ");
    setField(run.agent.nodeId, "node-of-the-host-epsilon");
    setField(run.agent.hostName, "host-of-the-node-epsilon");
    setField(run.agent.productCode, "lz-product-code-of-some-length");
}

// Puts seven fields of the record into one text, separated by bars, so that one comparison notices
// a change in any of them and the failure output shows which one it was.
std::string record(Run &run)
{
    const AgentInfo &a = run.agent;
    // The chain starts with a std::string because two char arrays cannot be added. The online flag
    // is a single character without a terminator, so it is turned into a string of length one.
    return std::string(a.managedSystemName) + "|" + a.nodeId + "|" + a.hostName + "|" + a.version +
           "|" + a.managedSystemList + "|" + a.productCode + "|" + std::string(1, a.onlineFlag);
}

std::string queryType(Run &run)
{
    // m_currentQueryType is a pointer, so this reads the value it refers to at the time of the
    // call. It must point at something by then.
    return "query type " + std::to_string(*run.module.m_currentQueryType);
}
std::string hostName(Run &run)
{
    return run.agent.hostName;
}
std::string delivered(Run &run)
{
    // The pointer stays null when the call delivered nothing, and building a std::string from null
    // is undefined, hence the substitute text. The record's host name is shown beside it, so a
    // change to either is seen.
    return (run.delivered != nullptr ? std::string(run.delivered) : "(none)") + " | " +
           run.agent.hostName;
}
std::string output(Run &run)
{
    // The converted text is held in a named object so that it still exists while the returned
    // std::string copies its characters.
    VRX::CharStar text = run.output.c_str();
    return static_cast<char *>(text);
}
// The brackets keep the borders between entries visible: "a" and "b" give [a][b], while a single
// "ab" gives [ab]. An empty list gives an empty text.
std::string strings(VRX::Array<VRX::String> &list)
{
    std::string out;
    for (unsigned i = 0; i < list.getSize(); ++i) {
        VRX::CharStar text = list[i].c_str();
        out += std::string("[") + static_cast<char *>(text) + "]";
    }
    return out;
}
std::string listed(Run &run)
{
    // The count is shown even when there is no list, so a count of 2 with a null list reads "2:"
    // and differs from an untouched "0:". The loop tests the pointer before it reads any entry.
    std::string out = std::to_string(run.count) + ":";
    for (int i = 0; run.list != nullptr && i < run.count; ++i)
        out += std::string("[") + run.list[i] + "]";
    return out;
}
// Appends to whatever the list already holds; nothing is cleared first.
void setNames(VRX::Array<VRX::String> &list, const std::vector<const char *> &names)
{
    for (const char *n : names)
        list.append(VRX::String(n));
}

// Feeds standard input with `text`, read to its end.
void feedStandardInput(const char *text)
{
    // The whole text goes into the pipe before anyone reads it, so it must fit the pipe's capacity
    // or the write would block for good. The write end is then closed, because a reader sees the
    // end of input only when no writer is left. Descriptor 0 stays replaced after the function
    // returns.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
    ::close(fds[1]);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    // The end-of-file mark on stdin is sticky. If an earlier run read to the end, the new pipe
    // would not be read without this.
    std::clearerr(stdin);
}

// Each entry gives a name, the end expected when memory runs out, a preparation, the call itself,
// and up to two functions that describe what the call left; null stands for a step that is not
// needed. Responses are stored in run.responses during the preparation, so the character pointer
// given to the call stays valid while it runs.
std::vector<Path> paths()
{
    // Captured by value below, because the function holding it is kept in the returned Path and
    // runs long after this local is gone.
    const std::string hostFromRow = fakehost::noChild(0, fakehost::rows({{kHostaddr}}));
    return {
        // Node host resolution.
        {"setup node host name query", kWithCompletion, fillRecord,
         [](Run &run) {
             run.rc = run.module.setupGetNodeHostnameQuery(run.msgBuf(), &run.queryReady,
                                                           &run.completion);
         },
         queryType, nullptr},
        {"process node host name, child value", kWithCompletion,
         [](Run &run) {
             fillRecord(run);
             run.responses = {fakehost::child("host-from-the-child-value")};
         },
         [](Run &run) {
             run.rc = run.module.processGetNodeHostnameQuery(
                 run.responses[0].c_str(), run.msgBuf(), &run.queryReady, &run.completion, "004E");
         },
         hostName, nullptr},
        {"process node host name, from the row", kWithCompletion,
         [hostFromRow](Run &run) {
             fillRecord(run);
             run.responses = {hostFromRow};
         },
         [](Run &run) {
             run.rc = run.module.processGetNodeHostnameQuery(
                 run.responses[0].c_str(), run.msgBuf(), &run.queryReady, &run.completion, "004E");
         },
         hostName, nullptr},
        {"host name from a host address", kCodeOnly, fillRecord,
         [](Run &run) {
             run.rc = run.module.getHostnameFromHostaddrResponse(kHostaddr, &run.delivered);
         },
         delivered, nullptr},

        // Managed-system information queries.
        {"setup managed system query", kWithCompletion, fillRecord,
         [](Run &run) {
             run.rc = run.module.setupGetManagedSystemInfoQuery(run.msgBuf(), &run.queryReady,
                                                                &run.completion);
         },
         queryType, nullptr},
        {"process managed system, host name from the row", kWithCompletion,
         [](Run &run) {
             fillRecord(run);
             run.responses = {fakehost::noChild(
                 0, fakehost::rows({{"LZ", kHostaddr, "Y", "06.30.00", "LVL=02"}}))};
         },
         [](Run &run) {
             run.rc = run.module.processGetManagedSystemInfoQuery(
                 run.responses[0].c_str(), run.msgBuf(), &run.queryReady, &run.completion);
         },
         queryType, record},
        {"process managed system, child value", kWithCompletion,
         [](Run &run) {
             fillRecord(run);
             // The child value and the row's host address carry different names, and the child's
             // also differs from the one fillRecord sets, so the host name in the record tells
             // which source was used.
             run.responses = {
                 fakehost::child("host-from-the-child-value", 0,
                                 fakehost::rows({{"LZ", kHostaddr, "N", "06.30.00", "LVL=02"}}))};
         },
         [](Run &run) {
             run.rc = run.module.processGetManagedSystemInfoQuery(
                 run.responses[0].c_str(), run.msgBuf(), &run.queryReady, &run.completion);
         },
         queryType, record},
        {"process managed operating system", kWithCompletion,
         [](Run &run) {
             fillRecord(run);
             run.responses = {fakehost::rows({{"operating-system-agent-node:LZ"}})};
         },
         [](Run &run) {
             run.rc = run.module.processGetManagedOSInfoQuery(
                 run.responses[0].c_str(), run.msgBuf(), &run.queryReady, &run.completion, "010E");
         },
         nullptr, record},
        {"setup agent managed system query", kVoidWithBuffer, fillRecord,
         [](Run &run) {
             run.module.setupGetAgentManagedSystemInfoQuery(run.msgBuf(), &run.queryReady);
         },
         queryType, nullptr},
        {"process agent managed system", kWithCompletion,
         [](Run &run) {
             fillRecord(run);
             run.responses = {fakehost::rows({{"agent-managed-system:LZ", "Y", "06.30.00"}})};
         },
         [](Run &run) {
             run.rc = run.module.processGetAgentManagedSystemInfoQuery(
                 run.responses[0].c_str(), run.msgBuf(), &run.queryReady, &run.completion);
         },
         nullptr, record},
        {"setup systems managed by agent query", kVoidWithBuffer, fillRecord,
         [](Run &run) {
             run.module.setupGetSystemsManagedByAgent(run.msgBuf(), &run.queryReady,
                                                      "subnode-parent-agent-number-one");
         },
         queryType, nullptr},
        {"process systems managed by agent", kWithCompletion,
         [](Run &run) {
             fillRecord(run);
             // Two rows rather than one, so that handling a further row after the first is swept
             // as well.
             run.responses = {fakehost::rows({{"first-managed-system"}, {"second-one"}})};
         },
         [](Run &run) {
             run.rc = run.module.processGetSystemsManagedByAgent(
                 run.responses[0].c_str(), run.msgBuf(), &run.queryReady, &run.completion);
         },
         nullptr, record},
        {"managed system online", kCodeOnly,
         [](Run &run) {
             run.responses = {fakehost::rows({{"system", "Y", "06.30"}})};
         },
         [](Run &run) {
             run.rc = run.module.isManagedSystemOnline(run.responses[0].c_str(), &run.online, 3, 1);
         },
         nullptr, [](Run &run) { return "online " + std::to_string(run.online); }},
        {"entity exists", kCodeOnly,
         [](Run &run) { run.responses = {fakehost::rows({{"system"}})}; },
         [](Run &run) { run.rc = run.module.doesEntityExist(run.responses[0].c_str()); }, nullptr,
         nullptr},

        // Deployment status.
        {"deployment status query", kVoidWithBuffer, fillRecord,
         [](Run &run) { run.module.createDeployTableQuery(run.msgBuf(), "'INSTALL'"); }, nullptr,
         nullptr},
        {"deployment error report", kNothingShown,
         [](Run &run) { run.text = "first,a-second-parameter-of-some-length,,third"; },
         [](Run &run) { run.module.displayDeploymentErrorMessage("KDY1001E", &run.text[0]); },
         nullptr, nullptr},

        // Encryption.
        {"encrypt", kWithBuffer, [](Run &run) { run.input.assign(kSecret); },
         [](Run &run) { run.rc = run.module.encryptString(run.input, run.output, run.msgBuf()); },
         // Each encryption differs: whether there is a result, and what it decrypts to.
         [](Run &run) { return run.output.length() == 0 ? "none" : "a ciphertext"; },
         [](Run &run) {
             // What the text decrypts to, outside the armed calls.
             fakehost::MessageBuffer scratch;
             VRX::String plain;
             // The scratch buffer keeps the run's own message as encryptString left it. The code
             // is put before the text, so that a failed decryption cannot look like a successful
             // one with an empty result.
             const int rc = run.module.decryptString(run.output, plain, scratch.slot());
             VRX::CharStar text = plain.c_str();
             return std::to_string(rc) + " " + static_cast<char *>(text);
         }},
        {"decrypt", kWithBuffer,
         [](Run &run) {
             // The ciphertext has to exist before the call under test, so it is made here and
             // placed in run.input. Its messages go to a scratch buffer, which leaves the run's
             // own buffer untouched.
             VRX::String secret(kSecret);
             fakehost::MessageBuffer scratch;
             ASSERT_EQ(run.module.encryptString(secret, run.input, scratch.slot()), 0);
         },
         [](Run &run) { run.rc = run.module.decryptString(run.input, run.output, run.msgBuf()); },
         output, nullptr},

        // The prompt: an answer that is neither yes nor no is shown back, then input ends.
        {"confirmation prompt",
         {0, nullptr, kUntouched, kUntouched},
         [](Run &) { feedStandardInput("x"); },
         [](Run &run) {
             // The bool becomes 1 or 0 to fit the code compared with the expected end. That end
             // has code 0, so running out of memory must never count as a yes.
             run.rc = run.module.confirmCommandExection("KDY0001I", "prompt.xml") ? 1 : 0;
         },
         nullptr,
         nullptr},

        // Message wrappers.
        {"one parameter message", kNothingShown, nullptr,
         [](Run &run) {
             run.module.displayOneParamMessage("a parameter text longer than the rest", "001I",
                                               "file.xml", true);
         },
         nullptr, nullptr},
        {"two parameter message", kNothingShown, nullptr,
         [](Run &run) {
             run.module.displayTwoParamMessage("first", "second", "002I", "f.xml", false);
         },
         nullptr, nullptr},
        {"three parameter message", kNothingShown, nullptr,
         [](Run &run) {
             // The middle parameter is empty, so an empty text between two filled ones is covered
             // too.
             run.module.displayThreeParamMessage("first", "", "third", "003I", "f.xml", true);
         },
         nullptr, nullptr},
        {"unindented message", kNothingShown, nullptr,
         [](Run &run) { run.module.displayUnindentedMessage("an unindented text", &run.handle); },
         nullptr, nullptr},

        // Option collectors and clause builders of the family.
        {"option values into an array", kNothingShown,
         [](Run &run) {
             // The command line spells the option --TYPES while the names below are in lower case,
             // so it is found only if case is ignored. The options -x and -s are not among the
             // names and surround the wanted values on both sides.
             run.argv.reset(new clitest::Argv(
                 {"-x", "--TYPES", "lower-case-value-longer-than-inline", "wv", "-s", "srv"}));
             setNames(run.names, {"-t", "--type", "--types"});
             // One value is there beforehand, so the result also shows whether collecting keeps
             // earlier entries.
             setNames(run.values, {"ALREADY-COLLECTED-VALUE-OF-LENGTH"});
         },
         [](Run &run) {
             run.module.getCmdLineArgsArray(run.argv->argc(), run.argv->argv(), run.names,
                                            run.values, true);
         },
         [](Run &run) { return strings(run.values); }, nullptr},
        {"option values into a plain array", kNothingShown,
         [](Run &run) {
             run.argv.reset(new clitest::Argv({"-s", "first-server", "second-server", "-t", "x"}));
         },
         [](Run &run) {
             // The cast only satisfies the parameter type: the entries are string literals, so the
             // called function must not write to them. The 2 passed with the array is its number
             // of names and has to change with it.
             static const char *names[] = {"-S", "--server"};
             run.module.getCmdLineArgs(run.argv->argc(), run.argv->argv(),
                                       const_cast<char **>(names), 2, &run.list, &run.count);
         },
         nullptr, listed},
        {"product type clause", kVoidWithBuffer,
         [](Run &run) { std::strcpy(*run.msgBuf(), "SELECT NODE FROM Q7SRV.INODESTS WHERE A=1"); },
         [](Run &run) { run.module.appendProductTypesQuery("WV,,YB,KP,", run.msgBuf()); }, nullptr,
         nullptr},
        {"agent type clause", kVoidWithBuffer,
         [](Run &run) {
             // The builders extend the statement already in the buffer, so it must be written
             // before the call. This one has no WHERE, unlike those of the product type and server
             // paths, so a clause is added to both forms.
             std::strcpy(*run.msgBuf(), "SELECT NODE FROM Q7SRV.INODESTS");
             setNames(run.names, {"LZ", "A-PRODUCT-TYPE-NAME-LONGER-THAN-INLINE-TEXT"});
         },
         [](Run &run) { run.module.appendAgentTypeFilterToQuery(run.msgBuf(), run.names, true); },
         nullptr, nullptr},
        {"server clause", kVoidWithBuffer,
         [](Run &run) {
             std::strcpy(*run.msgBuf(), "SELECT NODE FROM Q7SRV.INODESTS WHERE A=1");
             // The second name contains a single quote, the character that ends a literal in SQL,
             // so the clause is also built from a name that needs special handling.
             setNames(run.names, {"remote-monitoring-server-alpha-of-some-length", "b'c"});
         },
         [](Run &run) {
             run.module.appendServerFilterToQuery(run.msgBuf(), run.names, false, false);
         },
         nullptr, nullptr},
    };
}

// A private key file for the encryption paths, made before any run.
class KeyFile : public testing::Environment
{
public:
    void SetUp() override
    {
        // A writable array rather than a pointer to a literal, because mkdtemp replaces the X
        // characters in place with the name it chose.
        char pattern[] = "/tmp/sweep_key.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const std::string path = dir_ + "/cry.key";
        ::setenv("HX_CRY_KEYFILE", path.c_str(), 1);
        char *out = nullptr;
        int outLength = 0;
        // Only the side effect matters: the variable naming the key file is set just before, and
        // this first encryption has the key ready, so that work stays out of the sweeps. The
        // result is released at once with the library's own function.
        ASSERT_EQ(CRY_Encrypt("x", 1, &out, &outLength, CRY_DEFAULT_SELECTOR, CRY_DEFAULT_SELECTOR),
                  0);
        CRY_Free(out);
    }
    void TearDown() override
    {
        // The file goes first, since rmdir removes only an empty directory.
        std::remove((dir_ + "/cry.key").c_str());
        ::rmdir(dir_.c_str());
    }

private:
    std::string dir_;
};

// GoogleTest takes ownership of the environment, so it is not deleted here. Registering it from a
// namespace-scope initializer puts it in place before main runs the tests.
testing::Environment *const keyFile = testing::AddGlobalTestEnvironment(new KeyFile);

// Holds no state, since everything a path needs comes with its parameter.
class UtilitiesSweep : public testing::TestWithParam<Path>
{
};

TEST_P(UtilitiesSweep, EveryFailingAllocationEndsCleanly)
{
    sweep::sweepPath(GetParam());
}

// GoogleTest calls paths() while it registers the tests, before KeyFile::SetUp, so paths() must
// not encrypt anything itself. Its functions may, as they run inside the tests.
INSTANTIATE_TEST_SUITE_P(Paths, UtilitiesSweep, testing::ValuesIn(paths()),
                         [](const testing::TestParamInfo<Path> &caseInfo) {
                             // Parameterized test names may hold only letters, digits and
                             // underscores and must be unique, while the path names contain spaces
                             // and commas. A new path needs a name that stays distinct after this
                             // conversion.
                             return sweep::testName(caseInfo.param);
                         });

} // namespace
