/* A hub file's listing never loads the network client, nor libcurl or libssl; the first
 * served hub loads them. One program of its own, so that nothing loaded them before. */
#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/client/hubclient.h"
#include "tests/support/files.h"
#include "tests/support/hubdaemon.h"
#include "tests/support/hubfiles.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// Searches the process's own memory map for a part of a path, so "libcurl" matches whatever suffix
// the file has and however it was loaded.
bool mapped(const std::string &library)
{
    return hxtest::readFile("/proc/self/maps").find(library) != std::string::npos;
}

// The order matters: the file hub is queried and the libraries are found absent before the
// daemon's client is made, since a library loaded by then would spoil the absence check.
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
    int rows = 0;
    char **values = nullptr;
    ASSERT_TRUE(hub::parseAnswerIntoArray(answer.view(), 1, &rows, &values).ok());
    // Must stop the test when there is no row, because values[0] is read next.
    ASSERT_GE(rows, 1);
    EXPECT_STREQ(values[0], "n1");
    // With one column asked for there are as many strings as rows. The caller owns them and frees
    // each, then the array that holds them.
    for (int i = 0; i < rows; ++i)
        std::free(values[i]);
    std::free(values);
    for (const char *library : {"libhxhubnet.so", "libcurl"})
        EXPECT_TRUE(mapped(library)) << library;
}

} // namespace
