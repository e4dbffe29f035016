/* A hub file's listing never loads the network client, nor libcurl or libssl; the first
 * served hub loads them. One program of its own, so that nothing loaded them before. */
#include "platform/hub/client/hubclient.h"
#include "tests/support/files.h"
#include "tests/support/hubdaemon.h"
#include "tests/support/hubfiles.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>

namespace
{

bool mapped(const std::string &library)
{
    return hxtest::readFile("/proc/self/maps").find(library) != std::string::npos;
}

TEST(ClientLoading, TheNetworkClientIsLoadedOnlyForAServedHub)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    hxtest::makeHub(hub, {{"n1", "", "WV", "06.30", "", "Y", "HUB", ""}}, {hxtest::currentUser()});
    {
        const std::unique_ptr<hub::Client> client = hub::makeClient(hub);
        hub::ByteBuffer answer;
        ASSERT_TRUE(client->query("SELECT NODE FROM Q7SRV.INODESTS", answer).ok());
    }
    for (const char *library : {"libhxhubnet.so", "libcurl", "libssl"})
        EXPECT_FALSE(mapped(library)) << library;

    hxtest::HubDaemon daemon{hxtest::HubDaemon::Options(hub)};
    const std::unique_ptr<hub::Client> client = hub::makeClient(daemon.unixLocation());
    hub::ByteBuffer answer;
    ASSERT_TRUE(client->query("SELECT NODE FROM Q7SRV.INODESTS", answer).ok());
    EXPECT_NE(std::string(answer.view()).find("<r>n1</r>"), std::string::npos);
    for (const char *library : {"libhxhubnet.so", "libcurl"})
        EXPECT_TRUE(mapped(library)) << library;
}

} // namespace
