// Running the command entry against the scripted host, for the tests of the listing command.
// Call these only inside fakehost::runIsolated: the module's globals are only added to.
#ifndef TESTS_VRXCLI_ENTRY_H
#define TESTS_VRXCLI_ENTRY_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vrxcli/clitest.h"
#include "tests/support/fakehost.h"
#include "vrx/cli/vrxcliutil.h"

namespace clitest
{

const char kBase[] =
    "SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM Q7SRV.INODESTS";
const char kServerAffinity[] = "00000000800000000000000000000000";

// One answer row in the listing's column order.
inline std::vector<std::string> row(const std::string &node, const std::string &product,
                                    const std::string &version = "06.30",
                                    const std::string &reserved = "LVL=02;BLD=1",
                                    const std::string &online = "Y",
                                    const std::string &affinity = "aff")
{
    return {node, affinity, product, version, reserved, online};
}

// What the entry left for the host.
struct Outcome {
    int rc = -1;
    std::string msg;
    char completion = '?';
    char queryReady = '?';
};

// Runs "hxcli listsystems ARGS..." and checks what holds after every call: the buffer's
// sentinel, the record released, the opaque values passed through to every request.
inline Outcome runEntry(const std::vector<std::string> &args)
{
    fakehost::MessageBuffer buf;
    Argv argv(args);
    int handle = 0, context = 0;
    Outcome out;
    out.rc = listsystems(argv.argc(), argv.argv(), buf.slot(), nullptr, 0, &context,
                         &out.completion, &out.queryReady, &handle);
    out.msg = buf.text();
    EXPECT_TRUE(buf.sentinelIntact());
    EXPECT_EQ(m_currentAgentInfo, nullptr);
    for (const fakehost::Request &r : fakehost::state().requests) {
        EXPECT_EQ(r.handle, &handle);
        EXPECT_EQ(r.context, &context);
        EXPECT_EQ(r.flags, 0);
    }
    return out;
}

// The validation query of one server, as the entry composes it.
inline std::string validation(const std::string &quotedServer)
{
    return "SELECT NODE FROM Q7SRV.INODESTS WHERE THRUNODE ='" + quotedServer + "'";
}

// The host-address query of one node.
inline std::string hostaddrQuery(const std::string &quotedNode)
{
    return "SELECT HOSTADDR FROM Q7SRV.INODESTS WHERE NODE='" + quotedNode +
           "' AND (PRODUCT = 'WV' OR PRODUCT = 'YB' OR PRODUCT = 'KP')";
}

// The listing of the systems on one host.
inline std::string hostListing(const std::string &quotedHost)
{
    return std::string(kBase) + " WHERE HOSTADDR LIKE '*&lt;NM&gt;" + quotedHost + "&lt;/NM&gt;*'";
}

} // namespace clitest

#endif // TESTS_VRXCLI_ENTRY_H
