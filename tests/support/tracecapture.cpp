/*
 * Sends trace output to a file in a scratch directory until destruction; text() and lines() read
 * that file afresh on each call.
 */
#include "tests/support/tracecapture.h"

#include "host/ras1.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <sstream>

namespace hxtest
{

TraceCapture::TraceCapture(const char *levels) : path_(dir_.file("trace.log"))
{
    writeFile(path_, "");
    EXPECT_EQ(RAS1_SetDestination(path_.c_str()), 0);
    RAS1_SetLevels(levels);
}

TraceCapture::~TraceCapture()
{
    // Levels are cleared first, so tracing is off before the destination leaves the file.
    RAS1_SetLevels(nullptr);
    RAS1_SetDestination(nullptr);
}

std::string TraceCapture::text() const
{
    return readFile(path_);
}

std::vector<std::string> TraceCapture::lines() const
{
    std::vector<std::string> out;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace hxtest
