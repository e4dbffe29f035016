// A fresh current agent record, message buffer and flags per case, and a capture of the
// trace lines.
#ifndef TESTS_VRXCLI_DEPLOYFIXTURE_H
#define TESTS_VRXCLI_DEPLOYFIXTURE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/hostsvc.h"
#include "host/ras1.h"
#include "tests/support/fakehost.h"
#include "tests/support/tracecapture.h"
#include "vrx/cli/vrxcliutil.h"

namespace deploytest
{

// Every trace level on, lines into a private file, for the life of the object.
using hxtest::TraceCapture;

class DeployTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fakehost::reset();
        std::memset(&agent_, 0, sizeof agent_);
        m_currentAgentInfo = &agent_;
        m_currentQueryType = 0;
    }
    void TearDown() override
    {
        EXPECT_TRUE(buffer_.sentinelIntact()) << "written past the message buffer";
        m_currentAgentInfo = nullptr;
    }

    char **msgBuf() { return buffer_.slot(); }
    std::string msg() const { return buffer_.text(); }

    // Sends the message buffer's text as the calling command does; the scripted answer.
    const char *send()
    {
        char *response = nullptr;
        EXPECT_EQ(issueSoapRequest(nullptr, buffer_.text(), 0, &response, nullptr), 0);
        return response != nullptr ? response : "";
    }

    fakehost::MessageBuffer buffer_;
    AgentInfo agent_;
    char ready_ = 'N';
    char done_ = 'N';
};

template <std::size_t N> void setField(char (&field)[N], const std::string &value)
{
    ASSERT_LT(value.size(), N);
    std::memcpy(field, value.c_str(), value.size() + 1);
}

} // namespace deploytest

#endif // TESTS_VRXCLI_DEPLOYFIXTURE_H
