/* The host asks the process's allocator through platform/hostsvc/hxallocator.h. This program
 * defines those functions itself, as an executable does whose allocator can answer them, and
 * holds the session to what they say. */
#include "platform/hostsvc/hxallocator.h"
#include "platform/hostsvc/hxsession.h"

#include <gtest/gtest.h>

namespace
{

int failuresToReport = 0;
int forgetCalls = 0;

} // namespace

extern "C" int hxAllocationFailed(void)
{
    return failuresToReport;
}

extern "C" void hxForgetAllocationFailures(void)
{
    ++forgetCalls;
    failuresToReport = 0;
}

namespace
{

TEST(AllocatorSeam, TheSessionTellsOfAFailedAllocationUntilTheCommandEnds)
{
    hx::Session &session = hx::session();
    failuresToReport = 0;
    EXPECT_FALSE(session.allocationFailed());
    failuresToReport = 1;
    EXPECT_TRUE(session.allocationFailed());
    const int forgotBefore = forgetCalls;
    session.end();
    EXPECT_EQ(forgetCalls, forgotBefore + 1);
    EXPECT_FALSE(session.allocationFailed());
}

} // namespace
