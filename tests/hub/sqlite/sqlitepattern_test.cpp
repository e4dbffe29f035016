/* A pattern on a column that leads an index is matched over that index alone: the same rows
 * as matched over the table, and read from the index. */
#include "platform/hub/query/hubquery.h"
#include "platform/hub/sqlite/sqlitehub.h"
#include "platform/hub/sqlite/sqlitesql.h"
#include "tests/hub/support/hubtestsupport.h"
#include "tests/support/hubfiles.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using Rows = std::vector<std::vector<std::string>>;

using hubtest::CollectingSink;

// Parses `text` before it builds the sink, because a row reaches the sink as a bare pointer to its
// values and only the parsed query knows how many there are. Rows come back in the order the hub
// hands them on, so comparing two results compares their order too.
Rows answer(const std::string &path, const std::string &text)
{
    std::unique_ptr<hub::Hub> opened;
    EXPECT_TRUE(hubtest::ok(hub::sqlite::ReadHub::open(path, opened)));
    hub::Query query;
    EXPECT_TRUE(hubtest::ok(hub::parseQuery(text, query))) << text;
    CollectingSink sink(query.columns.size());
    EXPECT_TRUE(hubtest::ok(opened->runQuery(query, sink))) << text;
    return sink.rows;
}

/* Systems whose addresses hold host names that are prefixes and variants of one another. */
void writeSystems(const std::string &path)
{
    hxtest::HubWriter writer(path);
    // With "<NM>" and "</NM>" around them these separate an exact match from a near one: a search
    // for hostA must not take hostAB or hosta, and "host?" and "host[1]" hold characters that GLOB
    // would read as wildcards.
    const char *const hosts[] = {"hostA", "hostAB", "hosta", "host?", "host[1]", "", "hostA"};
    int i = 0;
    for (const char *host : hosts) {
        const std::string node = "n" + std::to_string(i++);
        const std::string address =
            std::string("ip.pipe:#10.0.0.") + std::to_string(i) + "[1918]<NM>" + host + "</NM>";
        writer.add({node, "", "WV", "06.30", "", "Y", "HUB", address});
    }
    // A NULL address satisfies no GLOB, not even the pattern *, so this node must be absent from
    // both files' answers to a pattern alone.
    writer.add({"n-null", "", "WV", "06.30", "", "Y", "HUB", std::nullopt});
    // Written as text here; the first test turns this address into a blob afterwards, in both
    // files alike.
    writer.add({"n-blob", "", "WV", "06.30", "", "Y", "HUB", std::string("<NM>hostA</NM>")});
}

TEST(PatternOverIndex, MatchesWhatTheTableScanMatches)
{
    hxtest::ScratchDir dir;
    const std::string plain = dir.file("plain.db"), indexed = dir.file("indexed.db");
    writeSystems(plain);
    writeSystems(indexed);
    // The index exists before the update below, so SQLite has to move the changed row's entry
    // within it. Blobs sort after all text in an index.
    hxtest::execSql(indexed, "CREATE INDEX BY_ADDRESS ON INODESTS(HOSTADDR)");
    hxtest::execSql(indexed, "UPDATE INODESTS SET HOSTADDR = CAST(HOSTADDR AS BLOB) "
                             "WHERE NODE = 'n-blob'");
    hxtest::execSql(plain, "UPDATE INODESTS SET HOSTADDR = CAST(HOSTADDR AS BLOB) "
                           "WHERE NODE = 'n-blob'");
    // Between them the patterns match many rows, few or none. "host?" is meant for n3 alone and
    // "hosta" for n2 alone, as GLOB respects case; "<NM></NM>" finds the empty host of n5.
    for (const char *pattern : {"*<NM>hostA</NM>*", "*<NM>host?</NM>*", "*<NM>host[1]</NM>*", "*",
                                "ip.pipe:*", "*<NM></NM>*", "*hosta*", "*nothing*"}) {
        const std::string like = std::string("HOSTADDR LIKE '") + pattern + "'";
        // The pattern stands alone, under AND with another column, and under OR with an equality,
        // since the rewritten condition has to keep its meaning inside a larger expression.
        for (const std::string &text :
             {"SELECT NODE, HOSTADDR FROM Q7SRV.INODESTS WHERE " + like,
              "SELECT NODE FROM Q7SRV.INODESTS WHERE " + like + " AND PRODUCT = 'WV'",
              "SELECT NODE FROM Q7SRV.INODESTS WHERE NODE = 'n2' OR " + like}) {
            // The file without BY_ADDRESS sets the expected rows; no list is written out by hand.
            const Rows expected = answer(plain, text);
            EXPECT_EQ(answer(indexed, text), expected) << text;
        }
    }
}

TEST(PatternOverIndex, ReadsTheIndexAloneForThePattern)
{
    hxtest::ScratchDir dir;
    const std::string path = dir.file("hub.db");
    writeSystems(path);
    hxtest::execSql(path, "CREATE INDEX BY_ADDRESS ON INODESTS(HOSTADDR)");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    hub::sqlite::IndexedColumns indexed;
    ASSERT_TRUE(hubtest::ok(hub::sqlite::indexedColumns(db, hub::managedSystemsTable(), indexed)));
    hub::Query query;
    ASSERT_TRUE(hubtest::ok(hub::parseQuery(
        "SELECT NODE FROM Q7SRV.INODESTS WHERE HOSTADDR LIKE '*<NM>hostA</NM>*'", query)));
    // Passing `indexed` is what makes toSql write the pattern as a subquery over the index;
    // without it the plan checked below would be that of a plain GLOB on the table.
    const hub::sqlite::SqlStatement sql = hub::sqlite::toSql(query, false, &indexed);
    sqlite3_stmt *plan = nullptr;
    // EXPLAIN QUERY PLAN describes the statement without running it, so its parameter can stay
    // unbound.
    ASSERT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql.sql).c_str(), -1, &plan, nullptr),
              SQLITE_OK)
        << sql.sql;
    std::string steps;
    // Column 3 of a plan row is its readable description. The newline after each one lets the last
    // check tell where a step ends.
    while (sqlite3_step(plan) == SQLITE_ROW)
        steps += std::string(reinterpret_cast<const char *>(sqlite3_column_text(plan, 3))) + "\n";
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(plan);
    sqlite3_close(db);
    // "COVERING" says that the index entries alone suffice: they hold the address and the rowid,
    // which is all that the inner select needs.
    EXPECT_NE(steps.find("COVERING INDEX BY_ADDRESS"), std::string::npos) << steps;
    // The newline in the search text limits it to a bare scan of the table; "SCAN INODESTS USING
    // COVERING INDEX BY_ADDRESS" does not contain it.
    EXPECT_EQ(steps.find("SCAN INODESTS\n"), std::string::npos) << steps;
}

} // namespace
