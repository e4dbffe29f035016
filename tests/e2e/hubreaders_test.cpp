/* Thousands of listings while hxhub imports the hub again and again, every system changed by
 * each import: hxcli opening the hub file itself and hxcli reading it through hxhubd, side by
 * side, also as an import puts a hub of one file in write-ahead-log mode. No listing fails,
 * and each is whole: every system as one import left it. Too many runs for a memory checker
 * or a sanitized or debug build: a plain build runs it. */
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef HXHUB_PATH

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSystems = 5000;
constexpr int kDirectReaders = 3;
constexpr int kServedReaders = 6;
constexpr int kListings = 3000;
constexpr std::chrono::seconds kBound{180};
constexpr int kImportsPerPause = 3;

/* The systems as import `generation` writes them: every value but the name differs from the
 * generation before. */
std::string systemsCsv(int generation)
{
    const std::string version = generation % 2 == 0 ? "06.30" : "06.31";
    const std::string level = generation % 2 == 0 ? "LVL=01" : "LVL=02";
    const std::string online = generation % 2 == 0 ? "Y" : "N";
    std::string text = "NODE,PRODUCT,VERSION,RESERVED,Q7ONLINE,THRUNODE,HOSTADDR\n";
    for (int i = 0; i < kSystems; ++i) {
        const std::string n = std::to_string(100000 + i);
        text += "sys" + n + ":KP,KP," + version + "," + level +
                ";BLD=" + std::to_string(generation) + "," + online + ",SRV" +
                std::to_string(generation % 2) + ",ip.pipe:#10.1." +
                std::to_string(generation % 2) + "." + std::to_string(i % 250) + "[1918]<NM>host" +
                n + "</NM>\n";
    }
    return text;
}

/* Why a listing is not one whole state of the hub ("" when it is): its rows are the systems in
 * their order, all with the version and online state of one import. */
std::string notWhole(const std::string &out)
{
    const std::string heading = "Managed System Name,Product,Version,Online\n";
    if (out.compare(0, heading.size(), heading) != 0)
        return "no heading: " + out.substr(0, 80);
    std::string shared;
    int rows = 0;
    for (std::size_t at = heading.size(); at < out.size(); ++rows) {
        const std::size_t end = out.find("\n", at);
        if (end == std::string::npos)
            return "a row without its end";
        const std::string row = out.substr(at, end - at);
        const std::string name = "sys" + std::to_string(100000 + rows) + ":KP,KP,";
        if (row.compare(0, name.size(), name) != 0)
            return "row " + std::to_string(rows) + " is " + row;
        const std::string state = row.substr(name.size());
        if (rows == 0)
            shared = state;
        else if (state != shared)
            return "row 0 is of " + shared + ", row " + std::to_string(rows) + " of " + state;
        at = end + 1;
    }
    if (rows != kSystems)
        return std::to_string(rows) + " rows";
    if (shared != "06.30.01,Y" && shared != "06.31.02,N")
        return "the state " + shared;
    return "";
}

TEST(HubReaders, ListingsWhileImportsChangeEverySystemAreWholeAndNeverFail)
{
#if !defined(HX_E2E_LOAD_CASES)
    GTEST_SKIP() << "thousands of runs: a plain build runs them";
#endif
    if (!hxtest::wrapperWords().empty())
        GTEST_SKIP() << "thousands of runs: not through HX_E2E_WRAPPER";
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    const std::string csv[2] = {dir.file("even.csv"), dir.file("odd.csv")};
    for (int g = 0; g < 2; ++g)
        hxtest::writeFile(csv[g], systemsCsv(g));
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"create", hub}, std::vector<std::string>{"import", hub, csv[0]},
          std::vector<std::string>{"authorize", hub, "--me"}}) {
        const hxtest::Result r = hxtest::run(HXHUB_PATH, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    hxtest::HubDaemon daemon{hxtest::HubDaemon::Options(hub)};

    const Clock::time_point deadline = Clock::now() + kBound;
    std::atomic<int> listings{0}, direct{0}, served{0}, imports{0}, fromOneFile{0};
    std::mutex failuresLock;
    std::vector<std::string> failures;
    auto fail = [&](const std::string &what) {
        std::lock_guard<std::mutex> hold(failuresLock);
        failures.push_back(what);
    };
    /* Every kImportsPerPause imports the readers pause, the hub goes back to one file with
     * nobody reading it, and the next import begins as they all start again: it has to put
     * the hub in write-ahead-log mode while they read it. */
    std::mutex gateLock;
    std::condition_variable gate;
    bool paused = false, done = false;
    int reading = 0;
    auto finished = [&] { return listings >= kListings || Clock::now() >= deadline; };

    std::thread importer([&] {
        for (int g = 1; !finished(); ++g) {
            if (g % kImportsPerPause == 1) {
                std::unique_lock<std::mutex> hold(gateLock);
                paused = true;
                gate.wait_until(hold, deadline, [&] { return reading == 0; });
                hold.unlock();
                hxtest::run(HXHUB_PATH, {"recover", hub});
                fromOneFile += !fs::exists(hub + "-wal");
                hold.lock();
                paused = false;
                gate.notify_all();
            }
            const hxtest::Result r = hxtest::run(HXHUB_PATH, {"import", hub, csv[g % 2]});
            if (r.exitCode != 0)
                fail("import " + std::to_string(g) + ": exit " + std::to_string(r.exitCode) + ": " +
                     r.err);
            ++imports;
        }
        std::lock_guard<std::mutex> hold(gateLock);
        done = true;
        gate.notify_all();
    });
    std::vector<std::thread> readers;
    for (int i = 0; i < kDirectReaders + kServedReaders; ++i) {
        const bool isServed = i >= kDirectReaders;
        readers.emplace_back([&, isServed] {
            const std::string location = isServed ? daemon.unixLocation() : hub;
            for (;;) {
                {
                    std::unique_lock<std::mutex> hold(gateLock);
                    gate.wait_until(hold, deadline, [&] { return !paused || done; });
                    if (done || finished())
                        return;
                    ++reading;
                }
                const hxtest::Result r =
                    hxtest::hxcli({"--hub", location, "--output", "csv", "listsystems"});
                ++listings;
                ++(isServed ? served : direct);
                const std::string why = r.exitCode != 0
                                            ? "exit " + std::to_string(r.exitCode) + ": " + r.err
                                            : notWhole(r.out);
                if (!why.empty())
                    fail(std::string(isServed ? "served" : "direct") + " listing: " + why);
                std::lock_guard<std::mutex> hold(gateLock);
                --reading;
                gate.notify_all();
            }
        });
    }
    for (std::thread &reader : readers)
        reader.join();
    importer.join();

    std::cout << "[ figures  ] " << direct << " direct and " << served << " served listings, "
              << imports << " imports of " << kSystems << " systems, " << fromOneFile
              << " of them begun on a hub of one file\n";
    EXPECT_GE(listings, kListings) << "not done within " << kBound.count() << " s";
    EXPECT_GT(direct, 0);
    EXPECT_GT(served, 0);
    EXPECT_GT(fromOneFile, 0);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures[0];
}

} // namespace

#endif
