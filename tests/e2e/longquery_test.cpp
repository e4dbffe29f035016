/* A listing whose query cannot fit the message buffer: it is never sent, the command ends
 * with 099E and code 8, and the error trace says which clause made it too long and how long
 * it would have been. */
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TEST(LongQuery, ATypeListTooLongForTheMessageBufferIsTraced)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    hxtest::makeHub(hub,
                    {{"hostA:WV", "00000000000400000000000000000000", "WV", "06.30", "LVL=03", "Y",
                      "HUB", "<NM>hostA</NM>"}},
                    {hxtest::currentUser()});
    const std::size_t types = 100000;
    std::vector<std::string> args = {"--hub", hub, "listsystems", "-t"};
    args.insert(args.end(), types, "wv");
    const std::string trace = dir.file("trace");
    const hxtest::Result r = hxtest::hxcli(args, {{"HX_TRACE", "error"}, {"HX_TRACE_FILE", trace}});
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "099E: The request to the hub failed or its answer could not be used. "
                     "Run the command again with HX_TRACE=error to see why.\n");
    /* The listing query, " WHERE (", then "PRODUCT = 'WV'" for each type with " OR " between,
     * and ")". */
    const std::size_t wanted =
        std::strlen("SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM "
                    "Q7SRV.INODESTS WHERE (") +
        types * std::strlen("PRODUCT = 'WV'") + (types - 1) * std::strlen(" OR ") + 1;
    const std::string lines = hxtest::readFile(trace);
    EXPECT_NE(lines.find("[appendAgentTypeFilterToQuery:"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] query too long for the message buffer: with the PRODUCT clause of "
                         "100000 values it would be " +
                         std::to_string(wanted) + " characters, and at most 1048575 fit\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("message buffer", lines.find("message buffer") + 1), std::string::npos)
        << lines;
}

} // namespace
