/* 64 clients list at once, round after round, while hxhub import adds systems: every answer
 * is one whole state of the hub, no request fails, and the server's memory at rest (its last
 * connection closed and what it gives back then given back) does not grow. */
#include "tests/hubservice/hubservice_support.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{

#ifdef HX_SANITIZED_BUILD
constexpr int kRounds = 2;
#else
constexpr int kRounds = 8;
#endif
constexpr int kClients = 64;
constexpr long kFirstSystems = 2000;
constexpr int kBatch = 100; /* systems one import adds, in one transaction */

TEST(ServiceLoad, SixtyFourClientsWhileAnImportWrites)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    hubservice::makeGeneratedHub(hub, kFirstSystems);
    hxtest::HubDaemon daemon{hxtest::HubDaemon::Options(hub)};
    const int atRest = daemon.openDescriptors();
    ASSERT_GT(atRest, 0);

    long firstRoundKiB = -1;
    std::vector<std::string> failures;
    std::mutex failuresLock;
    for (int round = 0; round < kRounds; ++round) {
        /* Each round one import adds a batch of new systems in one transaction while the
         * clients list. */
        std::string batch = "NODE,PRODUCT,VERSION,Q7ONLINE,THRUNODE\n";
        for (int i = 0; i < kBatch; ++i)
            batch +=
                "added" + std::to_string(round) + "x" + std::to_string(i) + ",KP,06.20,Y,HUB\n";
        const std::string batchFile = dir.file("batch" + std::to_string(round) + ".csv");
        hxtest::writeFile(batchFile, batch);
        hxtest::Result imported;
        std::thread importer([&] {
            imported = hxtest::runWords({HXHUB_PATH, "import", hub, batchFile});
        });

        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&] {
                const hxtest::Result r = hubservice::listOn(daemon.unixLocation());
                /* One whole state: the first systems and a whole number of batches. */
                long rows = -1;
                for (char ch : r.out)
                    rows += ch == '\n';
                if (r.exitCode != 0 || rows < kFirstSystems ||
                    (rows - kFirstSystems) % kBatch != 0 ||
                    rows > kFirstSystems + kBatch * (round + 1)) {
                    std::lock_guard<std::mutex> hold(failuresLock);
                    failures.push_back("exit " + std::to_string(r.exitCode) + ", " +
                                       std::to_string(rows) + " rows: " + r.err);
                }
            });
        for (std::thread &client : clients)
            client.join();
        importer.join();
        EXPECT_EQ(imported.exitCode, 0) << imported.err;
        if (round == 0)
            firstRoundKiB = daemon.restingResidentKiB(atRest);
    }
    const long lastRoundKiB = daemon.restingResidentKiB(atRest);

    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures[0];
    ASSERT_GT(firstRoundKiB, 0);
#ifndef HX_SANITIZED_BUILD /* AddressSanitizer keeps freed memory in quarantine */
    EXPECT_LE(lastRoundKiB - firstRoundKiB, 8 * 1024)
        << "after the first round " << firstRoundKiB << " KiB, after the last " << lastRoundKiB;
#endif
    RecordProperty("firstRoundKiB", std::to_string(firstRoundKiB));
    RecordProperty("lastRoundKiB", std::to_string(lastRoundKiB));
    EXPECT_EQ(daemon.stop(), 0);
}

} // namespace
