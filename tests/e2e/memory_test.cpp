/* A listing that runs out of memory ends as out of memory: whatever the limit on the
 * process's memory, hxcli either prints the whole listing and ends with 0, or prints nothing,
 * says on standard error that it ran out of memory and ends with 75; never a nothing-found
 * message or a failed request passed off as the hub's answer, never a part of a listing.
 *
 * The limit is the address space (ulimit -v), which the sanitizers and a memory checker need
 * far more of, so the test runs in the plain build, with hxcli's own allocator, whose record of
 * a failed allocation is how hxcli learns of one in the command itself. */
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(Memory, AListingOutOfMemoryEndsAsOutOfMemory)
{
#if !defined(HX_E2E_ALLOCATION_FAILURES_SEEN)
    GTEST_SKIP() << "needs the plain build with hxcli's own allocator (HX_ALLOCATOR)";
#else
    if (!hxtest::wrapperWords().empty())
        GTEST_SKIP() << "a memory checker needs more address space than any limit here";
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    {
        hxtest::HubWriter writer(hub);
        for (int i = 0; i < 100000; ++i) {
            const std::string node = "node" + std::to_string(1000000 + i) + ":WV";
            writer.add({node, "00000000000400000000000000000000", "WV", "06.30", "LVL=01", "Y",
                        "HUB", ""});
        }
    }
    const auto listWithin = [&](long kib) {
        return hxtest::runWords({"/bin/sh", "-c",
                                 "ulimit -v " + std::to_string(kib) +
                                     " && exec \"$0\" --hub \"$1\" "
                                     "--output csv listsystems",
                                 hxtest::hxcliPath(), hub});
    };
    const hxtest::Result whole = listWithin(1L << 22);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;

    /* From plenty down to too little for the answer, in steps: each limit ends one way or the
     * other, and somewhere on the way the listing must have stopped fitting. */
    int outOfMemory = 0;
    for (long kib = 160000; kib >= 30000; kib -= 5000) {
        const hxtest::Result r = listWithin(kib);
        if (r.exitCode == 0) {
            EXPECT_EQ(r.out, whole.out) << kib << " KiB: a listing is whole or not at all";
            EXPECT_EQ(r.err, "") << kib << " KiB";
            continue;
        }
        ++outOfMemory;
        EXPECT_EQ(r.exitCode, 75) << kib << " KiB: " << r.err;
        EXPECT_EQ(r.out, "") << kib << " KiB";
        EXPECT_NE(r.err.find("out of memory"), std::string::npos) << kib << " KiB: " << r.err;
        EXPECT_EQ(r.err.find("002I"), std::string::npos) << kib << " KiB: " << r.err;
        EXPECT_EQ(r.err.find("allocation failed"), std::string::npos) << kib << " KiB: " << r.err;
    }
    EXPECT_GT(outOfMemory, 0) << "no limit was tight enough to matter";
#endif
}

} // namespace
