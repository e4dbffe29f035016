// The query bound's setting: seconds, decimals allowed, 0 for none; anything else refused.

#include "platform/hub/core/hublimits.h"

#include <gtest/gtest.h>

namespace
{

// Null counts as accepted and gives 120000 milliseconds, and a refused text must leave that same
// bound in `limits`, so a mistyped setting never turns the bound off. Fractions are kept to the
// millisecond: "0.25" becomes 250.
TEST(QueryLimits, TheTimeoutIsReadInSeconds)
{
    const struct {
        const char *text;
        bool accepted;
        long long milliseconds;
    } cases[] = {
        {nullptr, true, 120000}, {"", true, 120000},     {"30", true, 30000},
        {"0.25", true, 250},     {"0", true, 0},         {"-1", false, 120000},
        {"ten", false, 120000},  {"5s", false, 120000},  {"nan", false, 120000},
        {"1e12", false, 120000}, {"inf", false, 120000},
    };
    for (const auto &c : cases) {
        // Made anew for each case, so that no case sees the bound an earlier one set.
        hub::QueryLimits limits;
        EXPECT_EQ(hub::parseQueryTimeout(c.text, limits), c.accepted) << (c.text ? c.text : "null");
        EXPECT_EQ(limits.timeout.count(), c.milliseconds) << (c.text ? c.text : "null");
    }
}

} // namespace
