/* The host services with a large answer: it is kept whole as the response text and read into
 * its cells as it comes; the first parse takes them, and every parse, of the response or of a
 * copy of it, gives the same rows without asking the hub again. */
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

// Must be enough systems for the answer to exceed hx::kPrereadBytes. The count is also written out
// in the trailer that IsKeptWholeAsALegibleText expects, so the two change together.
constexpr int kSystems = 15000;
const char kListing[] = "SELECT NODE, HOSTADDR, RESERVED FROM Q7SRV.INODESTS";

// The zero padding makes text order equal number order, so the hub's answer, sorted by node, comes
// back in the order of systems_. node(7) is "node00007:WV".
std::string node(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "node%05d:WV", i);
    return name;
}

std::string hostaddr(int i)
{
    return "ip.pipe:#10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) +
           "[1918]<NM>host" + std::to_string(i) + "</NM>";
}

// Neither this text nor an address contains a comma, so both go into the CSV unquoted.
const std::string kReserved = "LVL=01;BLD=240115;OS=linux;ARCH=x86_64;DATE=20240115";

// One hub is built for the whole suite and every test reads it, so a test that changes the hub
// must undo the change. The session is ended after each test, so no connection or answer carries
// over to the next one.
class LargeAnswer : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new hubtest::ScratchDir;
        std::string csv = "NODE,PRODUCT,HOSTADDR,RESERVED\n";
        for (int i = 0; i < kSystems; ++i) {
            csv += node(i) + ",WV," + hostaddr(i) + "," + kReserved + "\n";
            // The expected cells follow the columns of kListing, not those of the CSV: PRODUCT is
            // left out.
            systems_.push_back({node(i), hostaddr(i), kReserved});
        }
        hubtest::makeHub(dir_->file("hub.db"), csv);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void TearDown() override { hx::session().end(); }

    static std::string hub() { return dir_->file("hub.db"); }

    /* Sends the listing query; the response must be a large one. */
    const char *requestLarge()
    {
        hubtest::Reply reply = hubtest::request(hub(), kListing);
        EXPECT_EQ(reply.status, 0);
        // pendingCells returns null for an answer that was not read into cells as it came. For a
        // large one it returns a pointer to the place that holds the cells, and that place becomes
        // null once a parse has taken them.
        EXPECT_NE(hx::session().pendingCells(reply.response), nullptr);
        return reply.response;
    }

    /* parseSoapResponseIntoArray: its status, and the rows when it succeeded. */
    static int parse(const char *response, int columns, Rows &rows)
    {
        // Starting from -1 shows that a failing parse itself sets the count to 0.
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

TEST_F(LargeAnswer, IsKeptWholeAsALegibleText)
{
    const char *response = requestLarge();
    // A copy, so that the text can be compared again after the parse.
    const std::string text(hx::session().responseText(response));
    EXPECT_GT(text.size(), hx::kPrereadBytes);
    EXPECT_EQ(std::strlen(response), text.size()); /* no NUL before its end */
    // rfind with position 0 can only match at the start, which makes this a prefix test.
    EXPECT_EQ(text.rfind("HXA2\t3\t0\nNODE\tHOSTADDR\tRESERVED\nnode00000:WV\t", 0), 0u);
    const std::string trailer = "\\.\t0\t15000\t\n";
    EXPECT_EQ(text.substr(text.size() - trailer.size()), trailer);
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would count
    // as control bytes.
    for (const char c : text)
        ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n')
            << "control byte " << int(c);
    Rows rows;
    ASSERT_EQ(parse(response, 3, rows), 0);
    EXPECT_EQ(rows, systems_);
    EXPECT_EQ(std::string(hx::session().responseText(response)), text);

    /* An answer of one system is parsed only when asked. */
    hubtest::Reply one =
        hubtest::request(hub(), std::string(kListing) + " WHERE NODE = 'node00007:WV'");
    ASSERT_EQ(one.status, 0);
    EXPECT_EQ(hx::session().pendingCells(one.response), nullptr);
    EXPECT_EQ(hubtest::rowsOf(one.response, 3), (Rows{systems_[7]}));
}

TEST_F(LargeAnswer, ParsedAgainGivesTheSameRowsWhateverBecameOfTheHub)
{
    const char *response = requestLarge();
    Rows first, again, changed, gone, copied;
    // The first parse takes the ready cells and the second has to read the text, so both ways are
    // compared with the same rows.
    ASSERT_EQ(parse(response, 3, first), 0);
    ASSERT_EQ(parse(response, 3, again), 0);
    EXPECT_EQ(first, systems_);
    EXPECT_EQ(again, systems_);

    hubtest::execSql(hub(), "INSERT INTO INODESTS (NODE, PRODUCT, HOSTADDR, RESERVED) VALUES "
                            "('node99999:WV', 'WV', 'added', 'later')");
    ASSERT_EQ(parse(response, 3, changed), 0);
    // The row is removed again before the comparison, since the other tests expect the hub to hold
    // systems_ alone.
    hubtest::execSql(hub(), "DELETE FROM INODESTS WHERE NODE = 'node99999:WV'");
    EXPECT_EQ(changed, systems_);

    /* The hub out of reach: nothing is asked of it. */
    hx::session().hubPath = dir_->file("missing.db");
    ASSERT_EQ(parse(response, 3, gone), 0);
    EXPECT_EQ(gone, systems_);
    char *value = nullptr;
    // The value comes from the first row's address, whose name is host0, and the caller frees it.
    ASSERT_EQ(parseChildValueFromSoapResponse("HOSTADDR", "NM", response, &value), 0);
    EXPECT_STREQ(value, "host0");
    std::free(value);

    /* A copy of the text, parsed as the module may parse it. */
    char *copy = strdup(response);
    // The copy has another address than the response the session handed out, so its rows must come
    // from the text itself.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(parse(copy, 3, copied), 0);
    std::free(copy);
    EXPECT_EQ(copied, systems_);
    // The parses did not create the missing hub either.
    EXPECT_FALSE(hubtest::fileExists(dir_->file("missing.db")));
}

TEST_F(LargeAnswer, AnotherNumberOfColumnsIsAMismatchAndLeavesTheCells)
{
    const char *response = requestLarge();
    Rows rows;
    // The answer has three columns, so fewer and more are both refused.
    for (int columns : {1, 2, 4})
        EXPECT_EQ(parse(response, columns, rows), hub::kAnswerMismatch) << columns;
    // Any value other than 0 would do here: the check below shows that the count is reset even
    // when the argument is bad.
    int count = 7;
    char **values = nullptr;
    EXPECT_EQ(parseSoapResponseIntoArray(response, &count, 0, &values), hub::kAnswerBadArgument);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(parseSoapResponseIntoArray(response, nullptr, 3, &values), hub::kAnswerBadArgument);
    // The refused parses have not used up the cells, so the correct one that follows can still
    // take them.
    EXPECT_NE(*hx::session().pendingCells(response), nullptr);
    ASSERT_EQ(parse(response, 3, rows), 0);
    EXPECT_EQ(rows, systems_);
    /* Handed over: the session holds no cells of it any more, and the text is read. */
    EXPECT_EQ(*hx::session().pendingCells(response), nullptr);
    // With the cells gone, the column count is now checked against the text, and a mismatch there
    // must not spoil the next parse.
    EXPECT_EQ(parse(response, 2, rows), hub::kAnswerMismatch);
    ASSERT_EQ(parse(response, 3, rows), 0);
    EXPECT_EQ(rows, systems_);
}

TEST_F(LargeAnswer, GivesTheChildValueOfItsFirstValue)
{
    // HOSTADDR comes first here because the child value is looked up in the first value of the
    // answer.
    hubtest::Reply reply =
        hubtest::request(hub(), "SELECT HOSTADDR, NODE, RESERVED FROM Q7SRV.INODESTS");
    ASSERT_EQ(reply.status, 0);
    ASSERT_NE(hx::session().pendingCells(reply.response), nullptr);
    // The second round shows that looking up a child value does not consume the answer; the full
    // parse at the end still gets every row.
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
    // RESERVED is not the first column and its text has no NM element. Finding nothing counts as
    // success, with the value left null.
    EXPECT_EQ(parseChildValueFromSoapResponse("RESERVED", "NM", reply.response, &value), 0);
    EXPECT_EQ(value, nullptr);
    Rows rows;
    ASSERT_EQ(parse(reply.response, 3, rows), 0);
    ASSERT_EQ(rows.size(), systems_.size());
    // The cells follow the order of this query, so the address and the node change places compared
    // with systems_.
    EXPECT_EQ(rows[0], (std::vector<std::string>{systems_[0][1], systems_[0][0], kReserved}));
}

} // namespace
