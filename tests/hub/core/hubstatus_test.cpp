// The hub's codes: their values are on the wire, in trailers and in what the host's services
// return, so each is held to its number; and the two lists stay two types.

#include "platform/hub/core/hubstatus.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace
{

// Neither kind of code turns into the other without a cast.
static_assert(!std::is_same_v<hub::RequestCode, hub::AnswerCode>);
static_assert(!std::is_convertible_v<hub::AnswerCode, hub::RequestCode>);
static_assert(!std::is_convertible_v<hub::RequestCode, hub::AnswerCode>);
static_assert(!std::is_convertible_v<int, hub::RequestCode>);
static_assert(!std::is_convertible_v<int, hub::AnswerCode>);

TEST(HubCodes, KeepTheirNumbers)
{
    const struct {
        hub::RequestCode code;
        int value;
    } requests[] = {
        {hub::kOk, 0},
        {hub::kBadArgument, 1},
        {hub::kMalformedRequest, 2},
        {hub::kBadQuery, 3},
        {hub::kUnknownName, 4},
        {hub::kHubFailure, 6},
        {hub::kNoMemory, 7},
        {hub::kNotAuthorized, 8},
        {hub::kQueryTimeout, 9},
        {hub::kHubBusy, 10},
        {hub::kDuplicateKey, 11},
        {hub::kUnknownKey, 12},
        {hub::kUnreachable, 2085388366},
    };
    for (const auto &c : requests)
        EXPECT_EQ(static_cast<int>(c.code), c.value);

    const struct {
        hub::AnswerCode code;
        int value;
    } answers[] = {
        {hub::kAnswerOk, 0},       {hub::kAnswerMalformed, 1},   {hub::kAnswerMismatch, 2},
        {hub::kAnswerNoMemory, 3}, {hub::kAnswerBadArgument, 4},
    };
    for (const auto &c : answers)
        EXPECT_EQ(static_cast<int>(c.code), c.value);
}

} // namespace
