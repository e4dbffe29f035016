/* The exported host services, run against the shipped resource files. */
#include "host/hostsvc.h"
#include "platform/hostsvc/hxlisting.h"
#include "platform/hostsvc/hxresources.h"
#include "platform/hostsvc/hxsession.h"
#include "tests/support/streamcapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <memory>

namespace
{

// The services read their settings from hx::session(), which the tests in this program share, so
// the fixture sets the resource directory and the table format before each test and puts back what
// tests change afterwards.
class HostServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hx::session().resourceDir = HX_TEST_RESOURCE_DIR;
        hx::session().output = hx::findListingFormat("table");
        hx::forgetCatalogues();
    }
    // GoogleTest calls this even when a test stops at a failed ASSERT, so a JSON format or
    // switched-off headings cannot reach the next test. The session's outputError is not among
    // what is put back; the test that uses it clears it itself.
    void TearDown() override
    {
        hx::session().output = hx::findListingFormat("table");
        hx::session().headings = true;
    }

    /* outputResourceData's result, with what it wrote to stdout and stderr. */
    struct Printed {
        int rc;
        std::string out, err;
    };
    // Calls the service with one row of values after another in a flat list, so values must hold
    // keys.size() * rows entries. The vectors are taken by value and keep the pointer arrays alive
    // during the call.
    static Printed printTable(std::vector<const char *> keys, std::vector<const char *> values,
                              int rows, const char *file = "hxosystemsUsg.xml")
    {
        // The service takes the address of an array of char pointers, hence the casts and the
        // named variables whose addresses are passed below.
        char **headingList = const_cast<char **>(keys.data());
        char **valueList = const_cast<char **>(values.data());
        hxtest::Capture err(stderr);
        hxtest::Capture out(stdout);
        Printed p;
        p.rc = outputResourceData(&headingList, static_cast<int>(keys.size()), 1, 0, file,
                                  &valueList, 1, rows);
        p.out = out.text();
        p.err = err.text();
        return p;
    }
};

// Each key picks the heading of its column from the resource file, in the order the keys are
// given: "001U" gives "Managed System Name" and "008U" gives "Online".
TEST_F(HostServices, TableHasTheHeadingsOfTheResourceFile)
{
    const Printed p = printTable({"001U", "002U", "003U", "008U", "014U"},
                                 {"hostA:WV", "WV", "06.30.04.03", "Y", "Yes"}, 1);
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.out, "Managed System Name  Product  Version      Online  Standard Affinity\n"
                     "-------------------  -------  -----------  ------  -----------------\n"
                     "hostA:WV             WV       06.30.04.03  Y       Yes\n");
}

TEST_F(HostServices, OutputFormatComesFromTheSession)
{
    // The same "008U" column is a verdict in JSON, where N becomes false, and plain text in CSV,
    // where it stays N. The JSON keys are field names, not the headings.
    hx::session().output = hx::findListingFormat("json");
    Printed p = printTable({"001U", "008U"}, {"a\"b", "N"}, 1);
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.out, "[\n  {\"name\": \"a\\\"b\", \"online\": false}\n]\n");
    hx::session().output = hx::findListingFormat("csv");
    p = printTable({"001U", "008U"}, {"a,b", "N"}, 1);
    EXPECT_EQ(p.out, "Managed System Name,Online\n\"a,b\",N\n");
}

TEST_F(HostServices, SessionCanLeaveOutHeadingsAndCountsListings)
{
    hx::Session &session = hx::session();
    // The counter goes on from test to test, so only the difference is checked. Three listings are
    // written below, and the one without rows counts as well.
    const long before = session.listingsWritten;
    session.headings = false;
    Printed p = printTable({"001U", "008U"}, {"a", "Y"}, 1);
    EXPECT_EQ(p.out, "a  Y\n");
    session.output = hx::findListingFormat("csv");
    p = printTable({"001U", "008U"}, {"a", "Y"}, 1);
    EXPECT_EQ(p.out, "a,Y\n");
    session.headings = true;
    // No rows is not an error: the headings are still written, so a reader of the CSV gets its
    // header.
    p = printTable({"001U", "008U"}, {}, 0);
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.out, "Managed System Name,Online\n");
    EXPECT_EQ(session.listingsWritten, before + 3);
}

TEST_F(HostServices, AFailedWriteIsLeftInTheSessionForTheHostToReport)
{
    hx::Session &session = hx::session();
    // Cleared before the call so that the value checked afterwards can only come from this write.
    session.outputError = 0;
    char *keys[] = {const_cast<char *>("001U")};
    char **headingList = keys;
    char *values[] = {const_cast<char *>("a")};
    char **valueList = values;
    /* Standard output on /dev/full while the listing is written. */
    std::fflush(stdout);
    // A copy of descriptor 1 is kept so that standard output can be put back at the end. The flush
    // before it matters: text still in the buffer would otherwise go to /dev/full with the
    // listing.
    const int saved = dup(1);
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    dup2(full, 1);
    hxtest::Capture err(stderr);
    const int rc = outputResourceData(&headingList, 1, 1, 0, "hxosystemsUsg.xml", &valueList, 1, 1);
    // The failed write leaves the stream's error indicator set. It is cleared here so that later
    // tests do not find standard output already in error.
    std::clearerr(stdout);
    dup2(saved, 1);
    close(saved);
    close(full);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(session.outputError, ENOSPC);
    EXPECT_EQ(err.text(), "") << "hxcli says why, once";
    session.outputError = 0;
}

TEST_F(HostServices, TableFailsLoudlyOnUnknownHeadingsOrFiles)
{
    // One unknown key fails the whole table. Nothing may reach standard output, not even the
    // column whose key is known, and the message names the key that was not found.
    Printed p = printTable({"001U", "777U"}, {"a", "b"}, 1);
    EXPECT_NE(p.rc, 0);
    EXPECT_EQ(p.out, "");
    EXPECT_NE(p.err.find("777U"), std::string::npos) << p.err;

    // A file that does not exist, a name with a path in it, a name that begins with a dot and an
    // empty name each fail with a message and no output.
    for (const char *file : {"missing.xml", "../resources/hxosystemsUsg.xml", ".hidden", ""}) {
        p = printTable({"001U"}, {"a"}, 1, file);
        EXPECT_NE(p.rc, 0) << file;
        EXPECT_EQ(p.out, "") << file;
        EXPECT_NE(p.err, "") << file;
    }
}

TEST_F(HostServices, TableRefusesMissingArrays)
{
    char *keys[] = {const_cast<char *>("001U")};
    char **headingList = keys;
    char **none = nullptr;
    hxtest::Capture err(stderr);
    // In turn: no heading list, one row announced but no value array, and a column count of zero.
    // Each must return non-zero instead of following the null pointer or printing an empty table.
    EXPECT_NE(outputResourceData(nullptr, 1, 1, 0, "hxosystemsUsg.xml", &none, 1, 0), 0);
    EXPECT_NE(outputResourceData(&headingList, 1, 1, 0, "hxosystemsUsg.xml", &none, 1, 1), 0);
    EXPECT_NE(outputResourceData(&headingList, 0, 1, 0, "hxosystemsUsg.xml", &none, 1, 0), 0);
}

TEST_F(HostServices, MessagesGoToStandardErrorWithTheirParameters)
{
    char *params[] = {const_cast<char *>("WV, YB"), const_cast<char *>("srvA")};
    // withKey puts "005I: " before the text, and flag ends it with a newline. With both at 0 the
    // bare text is left, without a line end.
    const struct {
        int withKey, flag;
        const char *expected;
    } cases[] = {
        {1, 1,
         "005I: No managed systems were found for the product types WV, YB on the servers srvA.\n"},
        {0, 1, "No managed systems were found for the product types WV, YB on the servers srvA.\n"},
        {0, 0, "No managed systems were found for the product types WV, YB on the servers srvA."},
    };
    for (const auto &tc : cases) {
        hxtest::Capture out(stdout);
        hxtest::Capture err(stderr);
        EXPECT_EQ(displayMsg("005I", params, "hxolistsystemsErr.xml", tc.withKey, 2, tc.flag), 0);
        EXPECT_EQ(err.text(), tc.expected);
        EXPECT_EQ(out.text(), "");
    }
}

// A message without text returns non-zero but is not lost: the key, the file looked in and the
// parameters are printed in its place. A message file that does not exist is handled the same way.
TEST_F(HostServices, UncataloguedMessageStillNamesKeyAndParameters)
{
    char *params[] = {const_cast<char *>("p1")};
    hxtest::Capture err(stderr);
    EXPECT_NE(displayMsg("999E", params, "hxolistsystemsErr.xml", 1, 1, 1), 0);
    EXPECT_NE(displayCliXmlMsg("DPL0002I", params, "nonexistent.xml", 1), 0);
    const std::string text = err.text();
    EXPECT_NE(
        text.find("999E: no text for this message in hxolistsystemsErr.xml; parameters: 'p1'"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("DPL0002I: no text"), std::string::npos) << text;
}

TEST_F(HostServices, ControllerMessagesTakeUpToFiveParameters)
{
    // The parameters fill the text by position: the package, the user, steps 2 and 5, and the
    // reason. The second message takes none, and a null array is accepted with a count of 0.
    char *params[] = {const_cast<char *>("pkgA"), const_cast<char *>("user1"),
                      const_cast<char *>("2"), const_cast<char *>("5"),
                      const_cast<char *>("timeout")};
    hxtest::Capture err(stderr);
    EXPECT_EQ(displayCliXmlMsg("DPL0006W", params, "vrx_ctrl_msg.xml", 5), 0);
    EXPECT_EQ(displayCliXmlMsg("DPL0001I", nullptr, "vrx_ctrl_msg.xml", 0), 0);
    EXPECT_EQ(err.text(),
              "DPL0006W: The deployment of pkgA was cancelled by user1 at step 2 of 5 "
              "(timeout).\nDPL0001I: The deployment request was accepted and queued.\n");
}

TEST_F(HostServices, UnindentedTextIsPrintedAsGiven)
{
    // The "%1" must come out unchanged, as this text is not a message with parameters to fill in.
    // A newline is added, and the call with a null value list returns non-zero and prints nothing.
    char *text[] = {const_cast<char *>("Continue? %1 stays")};
    char *blank[] = {const_cast<char *>(" ")};
    char **values = text;
    char **separators = blank;
    hxtest::Capture err(stderr);
    EXPECT_EQ(vOutputResourceData(&values, nullptr, 1, 1, &separators, 0), 0);
    EXPECT_NE(vOutputResourceData(nullptr, nullptr, 1, 1, &separators, 0), 0);
    EXPECT_EQ(err.text(), "Continue? %1 stays\n");
}

TEST_F(HostServices, TwoDigitTypeFromTheStandardAffinityTable)
{
    // The product is found by comparing the first 32 characters with the standard affinities.
    // Trailing text is ignored, while 31 characters are too few, and a null pointer is answered
    // with null.
    const struct {
        const char *affinity;
        const char *product; /* null: none */
    } cases[] = {
        {"00000000000400000000000000000000", "WV"},
        {"00000000000400000000000000000000trailing", "WV"}, /* only the first 32 count */
        {"00000000000000000000000001000001", "GZ"},
        {"0000000000040000000000000000000", nullptr},  /* 31 characters */
        {"00000000000400000000000000000042", nullptr}, /* not standard */
        {"00000000800000000000000000000000", nullptr}, /* the monitoring server's */
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto &tc : cases) {
        // The caller owns the result as an array from new[], so it is held in a
        // unique_ptr<char[]>, which also covers the null result.
        std::unique_ptr<char[]> product(getTwoDigitType(tc.affinity));
        if (tc.product == nullptr)
            EXPECT_EQ(product, nullptr) << (tc.affinity ? tc.affinity : "(null)");
        else
            EXPECT_STREQ(product.get(), tc.product) << tc.affinity;
    }
}

} // namespace
