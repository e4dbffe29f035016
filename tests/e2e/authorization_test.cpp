/* The authorisation check when the hub cannot answer it: never "not authorised" (001E, exit 2),
 * which would send a user to ask for rights they may have; the command goes on, and its
 * requests report the hub's failure with their own message and code. Nothing is listed, even
 * when the listing itself could be read. */
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>

namespace
{

using hxtest::Result;

const char kWv[] = "00000000000400000000000000000000";
const char k001E[] = "001E";

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

/* Runs one SQL text on `db` whose answer is one integer. */
long long integer(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    long long value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    EXPECT_GE(value, 0) << sql << ": " << sqlite3_errmsg(db);
    return value;
}

/* Gives AUTHUSERS an index, which the check reads, and overwrites the index's page. */
void damageTheUsersIndex(const std::string &hub)
{
    hxtest::execSql(hub, "CREATE INDEX AUTHUSERS_BY_NAME ON AUTHUSERS(USERNAME)");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(hub.c_str(), &db), SQLITE_OK);
    const long long page =
        integer(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'AUTHUSERS_BY_NAME'");
    const long long pageSize = integer(db, "PRAGMA page_size");
    sqlite3_close(db);
    std::fstream file(hub, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((page - 1) * pageSize);
    file << std::string(static_cast<std::size_t>(pageSize), '\xff');
    ASSERT_TRUE(file.good());
}

TEST(Authorization, ACheckTheHubCannotAnswerIsNoRefusalAndListsNothing)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    hxtest::makeHub(hub, {{"a:WV", kWv, "WV", "06.30", "LVL=01", "Y", "HUB", "<NM>a</NM>"}},
                    {hxtest::currentUser()});
    damageTheUsersIndex(hub);
    const Result r =
        hxtest::hxcli({"--hub", hub, "--output", "csv", "listsystems"}, {{"HX_TRACE", "error"}});
    EXPECT_EQ(r.exitCode, 8) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(contains(r.err, k001E)) << r.err;
    EXPECT_TRUE(contains(r.err, "the authorisation of user [" + hxtest::currentUser() +
                                    "] on hub [" + hub + "] cannot be checked: "))
        << r.err;
    EXPECT_TRUE(contains(r.err, "099E: The request to the hub failed")) << r.err;
}

/* The check and the listing both run past a small HX_QUERY_TIMEOUT: the user learns that the
 * request failed, from the request, with the trace naming the bound. */
TEST(Authorization, TheFirstRequestReportsTheHubsFailure)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    std::vector<std::string> users;
    for (int i = 0; i < 200000; ++i)
        users.push_back("user" + std::to_string(i));
    users.push_back(hxtest::currentUser());
    {
        hxtest::HubWriter writer(hub, "", users);
        for (int i = 0; i < 200000; ++i)
            writer.add({"host" + std::to_string(i) + ":WV", kWv, "WV", "06.30", "LVL=01", "Y",
                        "HUB", "<NM>h</NM>"});
    }
    const Result r = hxtest::hxcli({"--hub", hub, "listsystems"},
                                   {{"HX_QUERY_TIMEOUT", "0.001"}, {"HX_TRACE", "error"}});
    EXPECT_EQ(r.exitCode, 8) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(contains(r.err, k001E)) << r.err;
    EXPECT_TRUE(contains(r.err, "cannot be checked: the query ran longer than HX_QUERY_TIMEOUT"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "099E: The request to the hub failed")) << r.err;
}

} // namespace
