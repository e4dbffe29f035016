// The trace facility reads HX_TRACE and HX_TRACE_FILE at its first use. This program holds
// this one test so that the facility is untouched when it starts.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "host/ras1.h"

TEST(TraceEnvironment, LevelsAndDestinationComeFromTheEnvironment)
{
    char name[] = "/tmp/trace_env_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("HX_TRACE", "error", 1);
    setenv("HX_TRACE_FILE", name, 1);

    static RAS1_Unit unit = RAS1_UNIT_INIT("envUnit");
    EXPECT_EQ(RAS1_Sync(&unit), RAS1_FLAG_ERROR);
    RAS1_Printf(&unit, 42, "value = [%d]", 5);

    std::ifstream in(name);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_NE(line.find(" [envUnit:42] value = [5]"), std::string::npos) << line;
    std::remove(name);
}
