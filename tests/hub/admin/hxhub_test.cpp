/* The hxhub program, run as a user runs it. */
#include "tests/hub/support/hubtestsupport.h"
#include "platform/hub/core/hubuser.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{

using hubtest::readFile;
using hubtest::request;
using hubtest::rowsOf;
using Rows = std::vector<std::vector<std::string>>;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string &text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class HxhubProgram : public testing::Test
{
protected:
    Outcome hxhub(const std::vector<std::string> &args, const std::string &input = "")
    {
        std::string command = quoted(HXHUB_PATH);
        for (const std::string &arg : args)
            command += " " + quoted(arg);
        hubtest::writeFile(dir_.file("stdin"), input);
        command += " <" + quoted(dir_.file("stdin")) + " >" + quoted(dir_.file("stdout")) + " 2>" +
                   quoted(dir_.file("stderr"));
        Outcome run;
        int status = std::system(command.c_str());
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = readFile(dir_.file("stdout"));
        run.err = readFile(dir_.file("stderr"));
        return run;
    }

    std::string csv(const std::string &name, const std::string &content)
    {
        hubtest::writeFile(dir_.file(name), content);
        return dir_.file(name);
    }

    Rows systems(int columns = 3)
    {
        const char *select = columns == 3 ? "SELECT NODE, PRODUCT, HOSTADDR FROM Q7SRV.INODESTS"
                                          : "SELECT NODE FROM Q7SRV.INODESTS";
        hubtest::Reply reply = request(hub_, select);
        EXPECT_EQ(reply.status, 0);
        return reply.status == 0 ? rowsOf(reply.response, columns) : Rows{};
    }

    void create()
    {
        Outcome run = hxhub({"create", hub_});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    hubtest::ScratchDir dir_;
    const std::string hub_ = dir_.file("my hub.db");
};

TEST_F(HxhubProgram, HelpAndCommandLineErrors)
{
    Outcome help = hxhub({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("hxhub create HUB"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("hxhub authorize HUB USER... | --me"), std::string::npos);

    const std::vector<std::vector<std::string>> wrong = {{},
                                                         {"drop", hub_},
                                                         {"create"},
                                                         {"create", hub_, "extra"},
                                                         {"import", hub_},
                                                         {"authorize", hub_},
                                                         {"authorize", hub_, "--you"}};
    for (const auto &args : wrong) {
        Outcome run = hxhub(args);
        EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(args);
        EXPECT_NE(run.err.find("Usage: hxhub"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(hubtest::fileExists(hub_));
}

TEST_F(HxhubProgram, CreateMakesAnEmptyHubAndKeepsAnExistingOne)
{
    create();
    EXPECT_TRUE(systems().empty());
    ASSERT_EQ(request(hub_, "SELECT RETVAL FROM VRX.VRXDPLY").status, 0);
    ASSERT_EQ(hxhub({"import", hub_, csv("a.csv", "NODE\nn1\n")}).exitCode, 0);
    create();
    EXPECT_EQ(systems(1), (Rows{{"n1"}}));

    hubtest::writeFile(dir_.file("notes.txt"), "not a hub, plain text that is long enough\n");
    Outcome run = hxhub({"create", dir_.file("notes.txt")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot create hub"), std::string::npos) << run.err;
}

/* The indexes of the hub's schema, as the file holds them. */
std::vector<std::string> indexesOf(const std::string &hub)
{
    std::vector<std::string> names;
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(hub.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    EXPECT_EQ(
        sqlite3_prepare_v2(db,
                           "SELECT name || ' ' || sql FROM sqlite_master WHERE type = 'index' "
                           "AND sql IS NOT NULL ORDER BY name",
                           -1, &statement, nullptr),
        SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return names;
}

TEST_F(HxhubProgram, CreateIndexesAndWritingAddsThemToAHubOfBefore)
{
    const std::vector<std::string> expected = {
        "INODESTS_NODE CREATE INDEX \"INODESTS_NODE\" ON \"INODESTS\" (\"NODE\")",
        "INODESTS_THRUNODE CREATE INDEX \"INODESTS_THRUNODE\" ON \"INODESTS\" (\"THRUNODE\")"};
    create();
    EXPECT_EQ(indexesOf(hub_), expected);
    for (const std::vector<std::string> &write :
         {std::vector<std::string>{"import", hub_, csv("a.csv", "NODE\nn1\n")},
          {"authorize", hub_, "alice"}}) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(hub_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DROP INDEX INODESTS_NODE; DROP INDEX INODESTS_THRUNODE",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        EXPECT_TRUE(indexesOf(hub_).empty());
        EXPECT_EQ(hxhub(write).exitCode, 0) << write[0];
        EXPECT_EQ(indexesOf(hub_), expected) << write[0];
    }

    /* A hub without the table, or without the column, is written to all the same. */
    const std::string bare = dir_.file("bare.db");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(bare.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(
                  db, "CREATE TABLE AUTHUSERS (USERNAME TEXT); CREATE TABLE INODESTS (NODE TEXT)",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(hxhub({"authorize", bare, "alice"}).exitCode, 0);
    EXPECT_EQ(indexesOf(bare),
              std::vector<std::string>{
                  "INODESTS_NODE CREATE INDEX \"INODESTS_NODE\" ON \"INODESTS\" (\"NODE\")"});
}

TEST_F(HxhubProgram, ImportReadsQuotedCsvFields)
{
    create();
    const std::string data = "\xEF\xBB\xBF"
                             "PRODUCT,NODE,HOSTADDR\r\n"
                             "WV,plain,ip.pipe:#10.0.0.1[1918]<NM>hostA</NM>\r\n"
                             "\r\n"
                             "KP,\"with, comma\",\"with \"\"quotes\"\"\"\r\n"
                             "YB,\"two\nlines\",\n"
                             "GX, spaced ,\"\"";
    Outcome run = hxhub({"import", hub_, csv("s.csv", data)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "imported 4 managed systems into " + hub_ + "\n");
    EXPECT_EQ(systems(), (Rows{{" spaced ", "GX", ""},
                               {"plain", "WV", "ip.pipe:#10.0.0.1[1918]<NM>hostA</NM>"},
                               {"two\nlines", "YB", ""},
                               {"with, comma", "KP", "with \"quotes\""}}));
}

TEST_F(HxhubProgram, ImportFromStandardInput)
{
    create();
    Outcome run = hxhub({"import", hub_, "-"}, "NODE\nfrom stdin\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(systems(1), (Rows{{"from stdin"}}));
}

TEST_F(HxhubProgram, AFailedImportImportsNothing)
{
    create();
    struct Case {
        const char *what;
        std::string data;
        const char *error;
    } cases[] = {
        {"unknown column", "NODE,COLOUR\na,b\n", "[COLOUR], which is not a column of INODESTS"},
        {"column twice", "NODE,NODE\na,b\n", "[NODE] twice"},
        {"short record", "NODE,PRODUCT\na,WV\nb\n", "record 3 has 1 fields, the header has 2"},
        {"long record", "NODE\na\nb,c\n", "record 3 has 2 fields"},
        {"unclosed quote", "NODE\na\n\"b\n", "malformed CSV"},
        {"text after a quoted field", "NODE,PRODUCT\n\"a\"x,WV\n", "malformed CSV"},
        {"no header", "", "no header row"},
    };
    for (const Case &c : cases) {
        Outcome run = hxhub({"import", hub_, csv("bad.csv", c.data)});
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.what << ": " << run.err;
        EXPECT_TRUE(systems().empty()) << c.what;
    }
}

TEST_F(HxhubProgram, ImportAndAuthorizeNeedAnExistingHub)
{
    Outcome import = hxhub({"import", hub_, csv("a.csv", "NODE\na\n")});
    EXPECT_EQ(import.exitCode, 1);
    EXPECT_NE(import.err.find("hxhub create"), std::string::npos) << import.err;
    Outcome authorize = hxhub({"authorize", hub_, "alice"});
    EXPECT_EQ(authorize.exitCode, 1);
    EXPECT_FALSE(hubtest::fileExists(hub_));

    create();
    Outcome missingCsv = hxhub({"import", hub_, dir_.file("none.csv")});
    EXPECT_EQ(missingCsv.exitCode, 1);
    EXPECT_NE(missingCsv.err.find("cannot open"), std::string::npos) << missingCsv.err;
}

TEST_F(HxhubProgram, AuthorizeListsUsersOnce)
{
    std::string me;
    ASSERT_TRUE(hubtest::ok(hub::effectiveUserName(me)));
    create();
    ASSERT_EQ(hxhub({"authorize", hub_, "alice", "bob"}).exitCode, 0);
    Outcome run = hxhub({"authorize", hub_, "--me", "alice"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, me + " may use " + hub_ + "\nalice may use " + hub_ + "\n");

    hubtest::writeFile(dir_.file("list.sql"), "");
    std::string listed = "sqlite3 " + quoted(hub_) +
                         " 'SELECT USERNAME FROM AUTHUSERS ORDER BY rowid' >" +
                         quoted(dir_.file("list.sql"));
    ASSERT_EQ(std::system(listed.c_str()), 0);
    EXPECT_EQ(readFile(dir_.file("list.sql")), "alice\nbob\n" + me + "\n");

    EXPECT_EQ(hxhub({"authorize", hub_, ""}).exitCode, 1);
}

} // namespace
