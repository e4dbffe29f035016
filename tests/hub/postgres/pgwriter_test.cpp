/* Writing a PostgreSQL hub: rows merged by the inserter's rule (an updated system keeps its
 * place in the hub's order), every byte kept, and hxhub giving the same answers and the same
 * messages for a PostgreSQL hub as for a hub file. */
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/storage/hubengines.h"
#include "tests/hub/support/hubtestsupport.h"
#include "tests/support/files.h"
#include "tests/support/pgdatabase.h"
#include "tests/support/process.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Duplicates = hub::HubWriter::Duplicates;
using Rows = std::vector<std::vector<std::string>>;

/* The rows a query hands on, copied. */
class CollectedRows : public hub::RowSink
{
public:
    // There is nothing to prepare, so the hint goes unused. The caller has to set `columns` before
    // the query runs, because row() gets a bare pointer that says nothing of its length.
    hx::Status begin(const hub::RowsHint &) override { return hx::Status(); }
    hx::Status row(const std::string_view *values) override
    {
        // The inner vector is built from the pointer range, which turns each view into a string of
        // its own, so the collected rows stay valid whatever the engine does with its buffers
        // afterwards.
        rows.emplace_back(values, values + columns);
        return hx::Status();
    }
    // The number of columns the query selects; left at 0, every row would be collected as an empty
    // one.
    std::size_t columns = 0;
    Rows rows;
};

// Gives each test a database with an empty hub. write() and read() share only its location: each
// opens the hub for itself, so read() sees what a write() has committed and not what a failed one
// left behind.
class PostgresWriter : public testing::Test
{
protected:
    void SetUp() override
    {
        HXTEST_NEEDS_POSTGRES();
        // Made here and not with the fixture object, so that the check for a PostgreSQL server
        // comes first.
        db_ = std::make_unique<hxtest::PgDatabase>();
        ASSERT_TRUE(hubtest::ok(hub::createHub(db_->location())));
    }

    /* Inserts `rows` of `columns` (INODESTS column indexes) by `rule`, in one transaction;
     * the status of its commit. */
    hx::Status write(const std::vector<int> &columns, Duplicates rule, const Rows &rows)
    {
        const hub::Engine *engine = nullptr;
        // The writer is declared ahead of the inserter, so the inserter is destroyed before the
        // writer that prepared it, on the early returns too.
        std::unique_ptr<hub::HubWriter> writer;
        std::unique_ptr<hub::RowInserter> inserter;
        EXPECT_TRUE(hub::EngineRegistry::builtIn().find(db_->location(), engine).ok());
        // From here on the first status that is not ok is returned at once, without a commit; the
        // caller cannot tell from the code alone which step gave it.
        if (hx::Status status = engine->openWriter(db_->location(), false, writer); !status.ok())
            return status;
        if (hx::Status status = writer->begin(); !status.ok())
            return status;
        if (hx::Status status =
                writer->prepareInserts(hub::managedSystemsTable(), columns, rule, inserter);
            !status.ok())
            return status;
        // insert() gets just a pointer, so each row must hold one string per entry of `columns`,
        // in the same order: with {kNode, kVersion, kProduct}, the row {"c", "3", "GZ"} sets
        // VERSION to 3 and PRODUCT to GZ.
        for (const auto &row : rows)
            if (hx::Status status = inserter->insert(row.data()); !status.ok())
                return status;
        // finish() is not called here, so a refusal that insert() did not tell has to come out of
        // commit().
        return writer->commit();
    }

    /* The columns `query` selects of every row, in the hub's order. */
    Rows read(const std::string &query)
    {
        const hub::Engine *engine = nullptr;
        std::unique_ptr<hub::Hub> hub;
        EXPECT_TRUE(hub::EngineRegistry::builtIn().find(db_->location(), engine).ok());
        EXPECT_TRUE(hubtest::ok(engine->open(db_->location(), hub::OpenOptions(), hub)));
        hub::Query parsed;
        EXPECT_TRUE(hubtest::ok(hub::parseQuery(query, parsed)));
        CollectedRows collected;
        // The sink learns its width from the parsed query, before runQuery() hands on the first
        // row.
        collected.columns = parsed.columns.size();
        // A failed open is only recorded by the EXPECT above, so the hub may still be null; the
        // test then goes on with no rows.
        if (hub) {
            EXPECT_TRUE(hubtest::ok(hub->runQuery(parsed, collected)));
        }
        return collected.rows;
    }

    std::unique_ptr<hxtest::PgDatabase> db_;
};

// Positions in the column list of managedSystemsTable(), as prepareInserts() takes them. They have
// to follow that table's order, or the tests would write to other columns.
constexpr int kNode = 0, kProduct = 2, kVersion = 3;

TEST_F(PostgresWriter, AnUpdatedSystemKeepsItsPlace)
{
    // The keys come in neither rising nor falling order, so a hub that listed them by key instead
    // of by arrival would show.
    ASSERT_TRUE(hubtest::ok(
        write({kNode, kProduct}, Duplicates::kInsert, {{"b", "WV"}, {"a", "KP"}, {"d", "GX"}})));
    // Here c is new and b is held, and c comes first in the batch. Still b keeps the first place
    // with its new values, and c goes to the end. VERSION is also given before PRODUCT, unlike in
    // the table.
    ASSERT_TRUE(hubtest::ok(write({kNode, kVersion, kProduct}, Duplicates::kUpdate,
                                  {{"c", "3", "GZ"}, {"b", "2", "HV"}})));
    /* Equal first values (every Q7ONLINE is empty) come in the order the systems came: b and
     * a as first imported, c after them. */
    EXPECT_EQ(
        read("SELECT Q7ONLINE, NODE, PRODUCT, VERSION FROM Q7SRV.INODESTS"),
        (Rows{
            {"", "b", "HV", "2"}, {"", "a", "KP", ""}, {"", "d", "GX", ""}, {"", "c", "GZ", "3"}}));
    /* A key twice in one batch is refused, and the commit with it. */
    EXPECT_EQ(write({kNode, kVersion}, Duplicates::kUpdate, {{"a", "7"}, {"a", "8"}}).code(),
              hub::kDuplicateKey);
    /* Only the given columns change. */
    ASSERT_TRUE(hubtest::ok(write({kNode, kVersion}, Duplicates::kUpdate, {{"a", "9"}})));
    EXPECT_EQ(read("SELECT NODE, PRODUCT, VERSION FROM Q7SRV.INODESTS WHERE NODE = 'a'"),
              (Rows{{"a", "KP", "9"}}));
}

TEST_F(PostgresWriter, InsertingAHeldKeyFailsAndKeepsNothing)
{
    ASSERT_TRUE(hubtest::ok(write({kNode}, Duplicates::kInsert, {{"a"}})));
    // The new key b comes ahead of the held a, so the read below shows that the rows before the
    // failing one are dropped as well.
    const hx::Status status = write({kNode}, Duplicates::kInsert, {{"b"}, {"a"}});
    // The plain insert rule gives a general hub failure, not the kDuplicateKey of the keyed rules,
    // so the key clash is told by the message alone.
    EXPECT_EQ(status.code(), hub::kHubFailure);
    EXPECT_NE(status.message().find("cannot merge the rows into INODESTS: duplicate key"),
              std::string::npos)
        << status.message();
    EXPECT_EQ(read("SELECT NODE FROM Q7SRV.INODESTS"), (Rows{{"a"}}));
}

TEST_F(PostgresWriter, EveryByteRoundTrips)
{
    // Covers NUL, quotes, backslash, line ends and bytes that are not valid UTF-8, any of which a
    // text form of the rows could cut, escape or refuse.
    std::string bytes;
    for (int c = 0; c < 256; ++c)
        bytes.push_back(static_cast<char>(c));
    ASSERT_TRUE(hubtest::ok(
        write({kNode, kProduct}, Duplicates::kInsert, {{bytes, bytes + bytes}, {"", "x"}})));
    // The row with the empty key was inserted last but is listed first: rows are ordered by the
    // first selected column, and arrival only decides between equal values.
    EXPECT_EQ(read("SELECT NODE, PRODUCT FROM Q7SRV.INODESTS"),
              (Rows{{"", "x"}, {bytes, bytes + bytes}}));
}

TEST_F(PostgresWriter, AuthorisedUsersAreListedOnce)
{
    // The name alice comes twice in one call, and bob again in the next; neither is an error, and
    // both keep the place they first got.
    ASSERT_TRUE(hubtest::ok(hub::authorizeUsers(db_->location(), {"alice", "bob", "alice"})));
    ASSERT_TRUE(hubtest::ok(hub::authorizeUsers(db_->location(), {"bob", "carol"})));
    // convert_from() is needed because USERNAME holds bytes, not text. Sorting by HXORDER shows
    // the order in which the users were added.
    EXPECT_EQ(db_->run("SELECT string_agg(convert_from(\"USERNAME\", 'UTF8'), ',' ORDER BY "
                       "\"HXORDER\") FROM \"AUTHUSERS\""),
              "alice,bob,carol");
}

/* The keyed rules on both engines: the same refusals (a key twice, a key not held), told by
 * insert() or by finish(), and the same counts of added and updated rows. */
TEST(KeyedInsertsOnBothEngines, RefuseAndCountAlike)
{
    HXTEST_NEEDS_POSTGRES();
    using Refusals = std::vector<std::pair<std::size_t, int>>;
    // Each case starts from a hub that holds h1 and h2. In n1, h1, n1, h1, n2 under kUpdate, rows
    // 2 and 3 repeat a key and are refused. Under kUpdateOnly n1 is not held, so each of its rows
    // is an unknown key, the repeated one too.
    const struct Case {
        Duplicates rule;
        std::vector<std::string> nodes;
        // Pairs of a row's index in the batch, from 0, and its code, listed in rising order to
        // match the sorted result.
        Refusals refused;
        // Compared only when no row is refused; the zeros of the other cases are not checked.
        std::size_t added, updated;
    } cases[] = {
        {Duplicates::kUpdate, {"h2", "n3"}, {}, 1, 1},
        {Duplicates::kUpdate,
         {"n1", "h1", "n1", "h1", "n2"},
         {{2, hub::kDuplicateKey}, {3, hub::kDuplicateKey}},
         0,
         0},
        {Duplicates::kUpdateOnly, {"h1", "h2"}, {}, 0, 2},
        {Duplicates::kUpdateOnly,
         {"h1", "n1", "h1", "n1"},
         {{1, hub::kUnknownKey}, {2, hub::kDuplicateKey}, {3, hub::kUnknownKey}},
         0,
         0},
    };
    hxtest::ScratchDir dir;
    for (const Case &c : cases) {
        hxtest::PgDatabase db;
        // The index of the case names its file, hub0.db for the first, so no case meets the hub of
        // another. It is taken from the address of `c`, which therefore has to stay a reference
        // into `cases`.
        const std::string file = dir.file("hub" + std::to_string(&c - cases) + ".db");
        for (const std::string &location : {file, db.location()}) {
            ASSERT_TRUE(hubtest::ok(hub::createHub(location)));
            const hub::Engine *engine = nullptr;
            std::unique_ptr<hub::HubWriter> writer;
            std::unique_ptr<hub::RowInserter> inserter;
            ASSERT_TRUE(hub::EngineRegistry::builtIn().find(location, engine).ok());
            ASSERT_TRUE(hubtest::ok(engine->openWriter(location, false, writer)));
            ASSERT_TRUE(hubtest::ok(writer->begin()));
            ASSERT_TRUE(hubtest::ok(writer->prepareInserts(
                hub::managedSystemsTable(), {kNode, kProduct}, Duplicates::kInsert, inserter)));
            for (const char *held : {"h1", "h2"}) {
                const std::string row[] = {held, "WV"};
                ASSERT_TRUE(hubtest::ok(inserter->insert(row)));
            }
            // The held rows are committed in a transaction of their own, so that the rule under
            // test meets them as rows of the hub and not as earlier rows of its batch.
            ASSERT_TRUE(hubtest::ok(writer->commit()));
            ASSERT_TRUE(hubtest::ok(writer->begin()));
            ASSERT_TRUE(hubtest::ok(
                writer->prepareInserts(hub::managedSystemsTable(), {kNode}, c.rule, inserter)));
            Refusals refused;
            for (std::size_t row = 0; row < c.nodes.size(); ++row) {
                // Only NODE is prepared, so the address of a single string is a whole row. A
                // refusal does not end the loop, since later rows have to be judged too.
                const hx::Status status = inserter->insert(&c.nodes[row]);
                if (!status.ok())
                    refused.emplace_back(row, status.code());
            }
            hub::RowInserter::Report report;
            // finish() itself succeeds although rows were refused; those not told by insert() are
            // in the report.
            ASSERT_TRUE(hubtest::ok(inserter->finish(10, report))) << location;
            for (const auto &late : report.refused) {
                refused.emplace_back(late.row, late.code);
                EXPECT_EQ(late.key, c.nodes[late.row]);
            }
            // Late refusals were appended after the immediate ones, so the order depends on how
            // the engine tells them; sorted by row, both engines can be held to one list.
            std::sort(refused.begin(), refused.end());
            EXPECT_EQ(refused, c.refused) << location;
            if (c.refused.empty()) {
                // For h2, n3 under kUpdate, h2 is held and counts as updated, n3 as added. The
                // batch is not committed: the report alone is checked.
                EXPECT_EQ(report.added, c.added) << location;
                EXPECT_EQ(report.updated, c.updated) << location;
            }
        }
    }
}

/* hxhub on a hub file and on a PostgreSQL hub: the same output and messages, but for the
 * location they name. */
TEST(HxhubOnBothEngines, SameAnswersAndMessages)
{
    HXTEST_NEEDS_POSTGRES();
    hxtest::ScratchDir dir;
    hxtest::PgDatabase db;
    const std::string file = dir.file("hub.db"), postgres = db.location();
    const auto hxhub = [&](const std::string &hub, std::vector<std::string> args) {
        // The location goes right after the subcommand: {"import", csv} runs as import, hub, csv.
        args.insert(args.begin() + 1, hub);
        hxtest::Result r = hxtest::run(HXHUB_PATH, args, {});
        for (std::string *text : {&r.out, &r.err})
            for (std::size_t at; (at = text->find(hub)) != std::string::npos;)
                text->replace(at, hub.size(), "HUB");
        return r;
    };
    const auto same = [&](const std::vector<std::string> &args) {
        const hxtest::Result a = hxhub(file, args), b = hxhub(postgres, args);
        EXPECT_EQ(a.exitCode, b.exitCode) << testing::PrintToString(args);
        EXPECT_EQ(a.out, b.out) << testing::PrintToString(args);
        EXPECT_EQ(a.err, b.err) << testing::PrintToString(args);
        // The result on PostgreSQL is returned so that a caller can also pin the answer itself,
        // not just that both agree.
        return b;
    };
    EXPECT_EQ(same({"import", dir.file("none.csv")}).exitCode, 66);
    EXPECT_EQ(same({"create"}).out, "hub HUB is ready\n");
    // The first input has a byte order mark, CRLF line ends, a blank line, quoted commas, quotes
    // and a line break, and no final line end. The rest are damaged or empty. What each import
    // answers is not pinned here, only that both engines answer alike.
    const struct {
        const char *name;
        std::string data;
    } inputs[] = {
        {"quoted.csv", "\xEF\xBB\xBFPRODUCT,NODE,HOSTADDR\r\nWV,plain,ip.pipe:#10.0.0.1[1918]"
                       "<NM>hostA</NM>\r\n\r\nKP,\"with, comma\",\"with \"\"quotes\"\"\"\r\n"
                       "YB,\"two\nlines\",\nGX, spaced ,\"\""},
        {"column.csv", "NODE,COLOUR\na,b\n"},
        {"twice.csv", "NODE,NODE\na,b\n"},
        {"short.csv", "NODE,PRODUCT\nc,WV\nd\n"},
        {"quote.csv", "NODE\ne\n\"f\n"},
        {"empty.csv", ""},
    };
    for (const auto &input : inputs) {
        hxtest::writeFile(dir.file(input.name), input.data);
        same({"import", dir.file(input.name)});
    }
    same({"authorize", "alice", "--me"});
    // Creates the hub again now that it has rows and a user; the queries below compare what is in
    // it afterwards.
    same({"create"});
    for (const char *query :
         {"SELECT NODE, PRODUCT, HOSTADDR FROM Q7SRV.INODESTS", "SELECT RETVAL FROM VRX.VRXDPLY"}) {
        hubtest::Reply a = hubtest::request(file, query);
        // A null response becomes an empty string, as a std::string cannot be made from a null
        // pointer.
        const std::string fromFile = a.response ? a.response : "";
        hubtest::Reply b = hubtest::request(postgres, query);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(b.response, fromFile);
    }
}

/* users, revoke, remove and the import's checks and partial updates: alike on both engines. */
TEST(HxhubOnBothEngines, AdministrationAlike)
{
    HXTEST_NEEDS_POSTGRES();
    hxtest::ScratchDir dir;
    hxtest::PgDatabase db;
    const std::string file = dir.file("hub.db"), postgres = db.location();
    // Writes the file as the list of steps is built, so every input exists before the first step
    // runs and later steps can name it again.
    const auto csv = [&](const char *name, const std::string &data) {
        hxtest::writeFile(dir.file(name), data);
        return dir.file(name);
    };
    // The order matters: each step works on what the earlier ones left, and update.csv is checked
    // before it is imported.
    const std::vector<std::vector<std::string>> steps = {
        {"create"},
        {"authorize", "carol", "alice"},
        {"users"},
        {"import", csv("first.csv", "NODE,PRODUCT,VERSION\nn1,WV,1\nn2,KP,1\nn3,YB,1\n")},
        {"import", csv("bad.csv", "NODE,PRODUCT,Q7ONLINE\nn1,WV,Y\nn4,,N\nn1,KP,N\n"
                                  "n2,WV,x\nn2,WV,Y\nn5,WV,Y\n")},
        {"import", "--check", dir.file("bad.csv")},
        {"import", csv("online.csv", "NODE,Q7ONLINE\nn2,N\nn9,Y\nn2,Y\n")},
        {"import", "--check", csv("update.csv", "NODE,Q7ONLINE\nn2,N\nn3,Y\n")},
        {"import", dir.file("update.csv")},
        {"revoke", "alice", "dave"},
        {"revoke", "alice"},
        {"users"},
        {"remove", "n1", "n7"},
        {"remove", "n1"},
    };
    for (const auto &step : steps) {
        const auto run = [&](const std::string &hub) {
            std::vector<std::string> args = step;
            // The location follows --check where there is one: import, --check, hub, file. The
            // size is tested first because create has no second argument.
            args.insert(args.begin() + (args.size() > 1 && args[1] == "--check" ? 2 : 1), hub);
            hxtest::Result r = hxtest::run(HXHUB_PATH, args, {});
            for (std::string *text : {&r.out, &r.err})
                for (std::size_t at; (at = text->find(hub)) != std::string::npos;)
                    text->replace(at, hub.size(), "HUB");
            return r;
        };
        const hxtest::Result a = run(file), b = run(postgres);
        EXPECT_EQ(a.exitCode, b.exitCode) << testing::PrintToString(step);
        EXPECT_EQ(a.out, b.out) << testing::PrintToString(step);
        EXPECT_EQ(a.err, b.err) << testing::PrintToString(step);
    }
    const char *query = "SELECT NODE, PRODUCT, VERSION, Q7ONLINE FROM Q7SRV.INODESTS";
    hubtest::Reply a = hubtest::request(file, query);
    hubtest::Reply b = hubtest::request(postgres, query);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    // The values N and Y come from update.csv, and n1 was removed. No n4, n5 or n9 is there and n2
    // is still KP, so bad.csv and online.csv left none of their rows.
    EXPECT_EQ(hubtest::rowsOf(a.response, 4),
              (Rows{{"n2", "KP", "1", "N"}, {"n3", "YB", "1", "Y"}}));
    // Made into strings so that the texts are compared and not the pointers.
    EXPECT_EQ(std::string(b.response), std::string(a.response));
}

} // namespace
