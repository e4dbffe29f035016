/* The host services with an answer too large to keep whole: it is read into its cells as it
 * comes, the first parse takes them, a later parse reads the hub again. */
#include "host/hostsvc.h"
#include "platform/hostsvc/hxanswerintake.h"
#include "platform/hostsvc/hxsession.h"
#include "platform/hub/core/hubstatus.h"
#include "tests/hub/support/hubtestsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using Rows = std::vector<std::vector<std::string>>;

// Each row's values come to over 100 characters, so 15000 rows make about 1.6 million, which has
// to be more than an answer kept whole may hold. With fewer systems requestLarge() would fail its
// check for a large response.
constexpr int kSystems = 15000;
const char kListing[] = "SELECT NODE, HOSTADDR, RESERVED FROM Q7SRV.INODESTS";

std::string node(int i)
{
    // The number is padded to five digits so that byte order equals number order: node00009 comes
    // before node00010. The hub answers by the first column, so the listing comes back in the
    // order of systems_ without sorting.
    char name[32];
    std::snprintf(name, sizeof name, "node%05d:WV", i);
    return name;
}

std::string hostaddr(int i)
{
    return "ip.pipe:#10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) +
           "[1918]<NM>host" + std::to_string(i) + "</NM>";
}

const std::string kReserved = "LVL=01;BLD=240115;OS=linux;ARCH=x86_64;DATE=20240115";

// The tests share one hub, built once because of its size. A test that changes the hub must put it
// back, since the others compare whole answers with systems_.
class LargeAnswer : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new hubtest::ScratchDir;
        std::string csv = "NODE,PRODUCT,HOSTADDR,RESERVED\n";
        for (int i = 0; i < kSystems; ++i) {
            csv += node(i) + ",WV," + hostaddr(i) + "," + kReserved + "\n";
            // The values stand in the column order of kListing, not of the CSV, so a parsed
            // listing can be compared with systems_ directly.
            systems_.push_back({node(i), hostaddr(i), kReserved});
        }
        hubtest::makeHub(dir_->file("hub.db"), csv);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    // Each test counts as one command: ending the session keeps its answers and its hub connection
    // from reaching the next test.
    void TearDown() override { hx::session().end(); }

    static std::string hub() { return dir_->file("hub.db"); }

    /* Sends the listing query; the response must be a large one. */
    const char *requestLarge()
    {
        // These are EXPECTs because an ASSERT cannot be used in a function that returns a value.
        hubtest::Reply reply = hubtest::request(hub(), kListing);
        EXPECT_EQ(reply.status, 0);
        EXPECT_NE(hx::session().largeResponse(reply.response), nullptr);
        return reply.response;
    }

    /* parseSoapResponseIntoArray: its status, and the rows when it succeeded. */
    static int parse(const char *response, int columns, Rows &rows)
    {
        // The count starts at -1 so that a failing parse passes only if it sets the count to 0
        // itself.
        int count = -1;
        char **values = nullptr;
        const int status = parseSoapResponseIntoArray(response, &count, columns, &values);
        rows = status == 0 ? hubtest::takeValues(values, count, columns) : Rows{};
        if (status != 0) {
            EXPECT_EQ(count, 0);
            EXPECT_EQ(values, nullptr);
        }
        return status;
    }

    static hubtest::ScratchDir *dir_;
    static Rows systems_;
};

hubtest::ScratchDir *LargeAnswer::dir_ = nullptr;
Rows LargeAnswer::systems_;

TEST_F(LargeAnswer, IsReadIntoItsCellsAndItsFirstBytesStayTheResponseText)
{
    const char *response = requestLarge();
    const std::string text(hx::session().responseText(response));
    EXPECT_LE(text.size(), hx::kWholeAnswerBytes);
    EXPECT_EQ(text.compare(0, 4, "HXA1"), 0);
    // The kept text ends in a NUL inside the response, so a caller may still read it as a C
    // string.
    EXPECT_EQ(response[text.size()], '\0');
    Rows rows;
    ASSERT_EQ(parse(response, 3, rows), 0);
    EXPECT_EQ(rows, systems_);
    /* The text outlives the cells it was read into. */
    EXPECT_EQ(std::string(hx::session().responseText(response)), text);

    /* An answer of one system is kept whole, as ever. */
    hubtest::Reply one =
        hubtest::request(hub(), std::string(kListing) + " WHERE NODE = 'node00007:WV'");
    ASSERT_EQ(one.status, 0);
    EXPECT_EQ(hx::session().largeResponse(one.response), nullptr);
    EXPECT_EQ(hubtest::rowsOf(one.response, 3), (Rows{systems_[7]}));
}

TEST_F(LargeAnswer, ParsedAgainReadsTheHubAsItIsThen)
{
    const char *response = requestLarge();
    Rows first, second, third;
    ASSERT_EQ(parse(response, 3, first), 0);
    ASSERT_EQ(parse(response, 3, second), 0);
    EXPECT_EQ(first, systems_);
    EXPECT_EQ(second, systems_);

    // node99999 sorts after node14999, the last system of the suite, so the new row is expected at
    // the end. The third parse sees it although the request was sent before the insert.
    hubtest::execSql(hub(), "INSERT INTO INODESTS (NODE, PRODUCT, HOSTADDR, RESERVED) VALUES "
                            "('node99999:WV', 'WV', 'added', 'later')");
    ASSERT_EQ(parse(response, 3, third), 0);
    hubtest::execSql(hub(), "DELETE FROM INODESTS WHERE NODE = 'node99999:WV'");
    Rows expected = systems_;
    expected.push_back({"node99999:WV", "added", "later"});
    EXPECT_EQ(third, expected);
}

TEST_F(LargeAnswer, AnotherNumberOfColumnsIsAMismatchAndLeavesTheCells)
{
    const char *response = requestLarge();
    Rows rows;
    // The answer has three columns. Each refusal also goes through the checks in parse(): a count
    // of 0 and no array.
    for (int columns : {1, 2, 4})
        EXPECT_EQ(parse(response, columns, rows), hub::kAnswerMismatch) << columns;
    int count = 7;
    char **values = nullptr;
    // Zero columns is a bad argument, not a mismatch, and the count of 7 must still be cleared.
    EXPECT_EQ(parseSoapResponseIntoArray(response, &count, 0, &values), hub::kAnswerBadArgument);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(parseSoapResponseIntoArray(response, nullptr, 3, &values), hub::kAnswerBadArgument);
    EXPECT_NE(hx::session().largeResponse(response)->cells, nullptr);
    ASSERT_EQ(parse(response, 3, rows), 0);
    EXPECT_EQ(rows, systems_);
    /* Handed over: the session holds no cells of it any more. */
    EXPECT_EQ(hx::session().largeResponse(response)->cells, nullptr);
    // The column count is still checked once the cells are gone.
    EXPECT_EQ(parse(response, 2, rows), hub::kAnswerMismatch);
}

TEST_F(LargeAnswer, GivesTheChildValueOfItsFirstValue)
{
    hubtest::Reply reply =
        hubtest::request(hub(), "SELECT HOSTADDR, NODE, RESERVED FROM Q7SRV.INODESTS");
    ASSERT_EQ(reply.status, 0);
    ASSERT_NE(hx::session().largeResponse(reply.response), nullptr);
    // The second round shows that looking up a child value does not use up the answer; the full
    // parse below still finds every row.
    for (int round = 0; round < 2; ++round) {
        char *value = nullptr;
        ASSERT_EQ(parseChildValueFromSoapResponse("HOSTADDR", "NM", reply.response, &value), 0);
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, "host0");
        std::free(value);
    }
    char *value = nullptr;
    EXPECT_EQ(parseChildValueFromSoapResponse("HOSTADDR", nullptr, reply.response, &value),
              hub::kAnswerBadArgument);
    // RESERVED holds no NM child. That is a success with a null value, not an error.
    EXPECT_EQ(parseChildValueFromSoapResponse("RESERVED", "NM", reply.response, &value), 0);
    EXPECT_EQ(value, nullptr);
    Rows rows;
    ASSERT_EQ(parse(reply.response, 3, rows), 0);
    ASSERT_EQ(rows.size(), systems_.size());
    EXPECT_EQ(rows[0], (std::vector<std::string>{systems_[0][1], systems_[0][0], kReserved}));
}

TEST_F(LargeAnswer, ThatCannotBeReadAgainFailsItsLaterParse)
{
    const char *response = requestLarge();
    Rows rows;
    ASSERT_EQ(parse(response, 3, rows), 0);
    // The first parse has taken the cells, so the later calls must read the hub again, now at a
    // path where there is none.
    hx::session().hubPath = dir_->file("missing.db");
    EXPECT_EQ(parse(response, 3, rows), hub::kAnswerMalformed);
    char *value = reinterpret_cast<char *>(&rows); /* must be cleared */
    EXPECT_EQ(parseChildValueFromSoapResponse("HOSTADDR", "NM", response, &value),
              hub::kAnswerMalformed);
    EXPECT_EQ(value, nullptr);
    EXPECT_FALSE(hubtest::fileExists(dir_->file("missing.db")));
}

} // namespace
