/* The hxhub program, run as a user runs it. */
#include "tests/hub/support/hubtestsupport.h"
#include "platform/hub/admin/hubprogress.h"
#include "platform/hub/core/hubuser.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// What one run of hxhub left behind. The exit code stays -1 when the command did not end by
// exiting.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Puts text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'. The blank in the hub's file name makes this
// necessary for plain runs too.
std::string quoted(const std::string &text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Gives each test a scratch directory and a hub path in it; the hub does not exist until create()
// is called. Tests change it through hxhub and then look at the result in two ways: systems() asks
// through a hub request, storedRows() reads the file with the sqlite3 program.
class HxhubProgram : public testing::Test
{
protected:
    /* Runs hxhub with `args` and `input` on standard input; `shell` goes before it in the
     * shell's command (settings for the run), and its standard output goes to `out`. */
    Outcome hxhub(const std::vector<std::string> &args, const std::string &input = "",
                  const std::string &shell = "", const std::string &out = "")
    {
        // The prefix goes in unquoted, since it is shell text such as "cd DIR && ". The program
        // and its arguments are quoted one by one, so an empty argument still arrives as an
        // argument.
        std::string command = shell + quoted(HXHUB_PATH);
        for (const std::string &arg : args)
            command += " " + quoted(arg);
        hubtest::writeFile(dir_.file("stdin"), input);
        // Emptied before each run: when the output is sent elsewhere, such as to /dev/full,
        // run.out would otherwise hold the text of the run before.
        hubtest::writeFile(dir_.file("stdout"), "");
        command += " <" + quoted(dir_.file("stdin")) + " >" +
                   quoted(out.empty() ? dir_.file("stdout") : out) + " 2>" +
                   quoted(dir_.file("stderr"));
        Outcome run;
        int status = std::system(command.c_str());
        // std::system returns a wait status, which must be taken apart to get the exit code.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = readFile(dir_.file("stdout"));
        run.err = readFile(dir_.file("stderr"));
        return run;
    }

    /* The rows of INODESTS in the order they are stored, as sqlite3 prints them. */
    std::string storedRows(const std::string &columns = "NODE, PRODUCT, VERSION, HOSTADDR")
    {
        // Sorting by rowid shows the order in which rows are stored, which a hub request does not.
        // Columns come separated by "|", the sqlite3 program's default.
        const std::string listed = "sqlite3 " + quoted(hub_) + " " +
                                   quoted("SELECT " + columns + " FROM INODESTS ORDER BY rowid") +
                                   " >" + quoted(dir_.file("rows"));
        EXPECT_EQ(std::system(listed.c_str()), 0);
        return readFile(dir_.file("rows"));
    }

    // Writes the file and returns its path, so that it can stand directly in an argument list. A
    // name used again replaces the file.
    std::string csv(const std::string &name, const std::string &content)
    {
        hubtest::writeFile(dir_.file(name), content);
        return dir_.file(name);
    }

    // Any number other than 3 selects NODE alone, so the other value to pass is 1. The rows come
    // back in NODE order, not in the order they were imported.
    Rows systems(int columns = 3)
    {
        const char *select = columns == 3 ? "SELECT NODE, PRODUCT, HOSTADDR FROM Q7SRV.INODESTS"
                                          : "SELECT NODE FROM Q7SRV.INODESTS";
        hubtest::Reply reply = request(hub_, select);
        EXPECT_EQ(reply.status, 0);
        // A failed request has been recorded as a failure above; the reply is then not parsed and
        // the test goes on with no rows.
        return reply.status == 0 ? rowsOf(reply.response, columns) : Rows{};
    }

    void create()
    {
        // A failed ASSERT leaves only this function, not the test that called it, so the test's
        // own checks still run and fail after it.
        Outcome run = hxhub({"create", hub_});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    // Must stay before hub_, which is built from it: members are initialised in the order they are
    // declared. The blank in the hub's name keeps the quoting of paths under test.
    hubtest::ScratchDir dir_;
    const std::string hub_ = dir_.file("my hub.db");
};

TEST_F(HxhubProgram, HelpAndCommandLineErrors)
{
    Outcome help = hxhub({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("hxhub create HUB"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("hxhub authorize HUB USER... | --me"), std::string::npos);
    Outcome version = hxhub({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("hxhub ") + HX_VERSION + "\n");

    /* A wrong command line: exit 64 (as for hxcli), one line that says what is wrong, and
     * where to read more: the command's usage when the command is known. */
    const struct {
        // A near miss such as "imprt" or "--mee" brings a suggestion, while "drop" resembles no
        // command and brings none. An error before the command is known is reported under hxhub's
        // own name, even when a valid command follows, as with --bogus.
        std::vector<std::string> args;
        const char *command; /* "" for hxhub's own */
        const char *says;
    } wrong[] = {
        {{}, "", "no command given"},
        {{"drop", hub_}, "", "unknown command 'drop'"},
        {{"imprt", hub_}, "", "unknown command 'imprt' (did you mean 'import'?)"},
        {{"create"}, "create", "takes one hub file"},
        {{"create", hub_, "extra"}, "create", "takes one hub file"},
        {{"import", hub_}, "import", "takes a hub file and a CSV file"},
        {{"import", hub_, "a.csv", "b.csv"}, "import", "takes a hub file and a CSV file"},
        {{"authorize", hub_}, "authorize", "takes a hub file and at least one user or --me"},
        {{"authorize", hub_, "--you"}, "authorize", "unknown option '--you'"},
        {{"authorize", hub_, "--mee"},
         "authorize",
         "unknown option '--mee' (did you mean '--me'?)"},
        {{"authorize", hub_, "--me=yes"}, "authorize", "option --me takes no value"},
        {{"authorize", hub_, ""}, "authorize", "a user name is empty"},
        {{"--bogus", "create", hub_}, "", "unknown option '--bogus'"},
        {{"--hepl"}, "", "unknown option '--hepl' (did you mean '--help'?)"},
        {{"create", "-x", hub_}, "create", "unknown option '-x'"},
        {{"recover"}, "recover", "takes one hub file"},
        {{"help", "create", "import"}, "help", "takes at most one command"},
    };
    for (const auto &c : wrong) {
        Outcome run = hxhub(c.args);
        EXPECT_EQ(run.exitCode, 64) << testing::PrintToString(c.args);
        const std::string command = c.command;
        // For {"create"} this makes "hxhub: create: takes one hub file" and "Try 'hxhub create
        // --help' for more information.". With no known command both lines leave the command out.
        // The whole of standard error is compared, so no further text may appear.
        EXPECT_EQ(run.err, "hxhub: " + (command.empty() ? "" : command + ": ") + c.says +
                               "\nTry 'hxhub " + (command.empty() ? "" : command + " ") +
                               "--help' for more information.\n")
            << testing::PrintToString(c.args);
    }
    // Many of these command lines name the hub, and two of them are a create with something wrong
    // in it. None may have made the file before the mistake was found.
    EXPECT_FALSE(hubtest::fileExists(hub_));
}

/* A libpq keyword=value connection string is no hub location: refused before anything is
 * made (it would be a file of that name), without a word of it, naming the URI form. */
TEST_F(HxhubProgram, AKeywordConnectionStringIsRefusedWithoutAWordOfIt)
{
    // The string carries a password, so the checks below look for both the password and the first
    // keyword in the message; neither may be echoed.
    const std::string location = "dbname=hub user=alice password=s3cret";
    const std::string systems = csv("a.csv", "NODE,PRODUCT\na,WV\n");
    const std::vector<std::vector<std::string>> commands = {{"create", location},
                                                            {"import", location, systems},
                                                            {"authorize", location, "--me"},
                                                            {"recover", location}};
    for (const auto &args : commands) {
        /* Run in the scratch directory, where a file of that name would be made. */
        Outcome run = hxhub(args, "", "cd " + quoted(dir_.path()) + " && ");
        EXPECT_EQ(run.exitCode, 64) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_NE(run.err.find("keyword=value connection string"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("postgresql://[USER@][HOST][:PORT]/DATABASE"), std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("dbname"), std::string::npos) << run.err;
        EXPECT_FALSE(hubtest::fileExists(dir_.file(location))) << args[0];
    }
}

TEST_F(HxhubProgram, CreateMakesAnEmptyHubAndKeepsAnExistingOne)
{
    create();
    EXPECT_TRUE(systems().empty());
    // A new hub must also hold the deployments table, not only the systems and users.
    ASSERT_EQ(request(hub_, "SELECT RETVAL FROM VRX.VRXDPLY").status, 0);
    ASSERT_EQ(hxhub({"import", hub_, csv("a.csv", "NODE,PRODUCT\nn1,WV\n")}).exitCode, 0);
    // The second create runs on a hub that now holds a system. It must succeed and leave the row
    // there.
    create();
    EXPECT_EQ(systems(1), (Rows{{"n1"}}));

    // A file that exists but is not a database must be refused with 69, not replaced by a new hub.
    hubtest::writeFile(dir_.file("notes.txt"), "not a hub, plain text that is long enough\n");
    Outcome run = hxhub({"create", dir_.file("notes.txt")});
    EXPECT_EQ(run.exitCode, 69);
    EXPECT_NE(run.err.find("cannot create hub"), std::string::npos) << run.err;
}

/* The indexes of the hub's schema, as the file holds them. */
std::vector<std::string> indexesOf(const std::string &hub)
{
    std::vector<std::string> names;
    sqlite3 *db = nullptr;
    // Opened read-only, so that looking at the indexes cannot change the file whose state is being
    // checked.
    EXPECT_EQ(sqlite3_open_v2(hub.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    // Each entry is the name, a blank and the statement that made the index, sorted by name.
    // Indexes that SQLite makes itself for a key or a UNIQUE constraint have no SQL text and are
    // left out.
    EXPECT_EQ(
        sqlite3_prepare_v2(db,
                           "SELECT name || ' ' || sql FROM sqlite_master WHERE type = 'index' "
                           "AND sql IS NOT NULL ORDER BY name",
                           -1, &statement, nullptr),
        SQLITE_OK);
    // The text SQLite returns is valid only until the next step, so it is copied into a string at
    // once.
    while (sqlite3_step(statement) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return names;
}

TEST_F(HxhubProgram, CreateIndexesAndWritingAddsThemToAHubOfBefore)
{
    // The name and the full statement are compared, so an index of the same name on another column
    // would not pass.
    const std::string thrunode =
        "INODESTS_THRUNODE CREATE INDEX \"INODESTS_THRUNODE\" ON \"INODESTS\" (\"THRUNODE\")";
    const auto hasThrunodeIndex = [&](const std::string &hub) {
        const std::vector<std::string> names = indexesOf(hub);
        return std::find(names.begin(), names.end(), thrunode) != names.end();
    };
    create();
    EXPECT_TRUE(hasThrunodeIndex(hub_));
    for (const std::vector<std::string> &write :
         {std::vector<std::string>{"import", hub_, csv("a.csv", "NODE,PRODUCT\nn1,WV\n")},
          {"authorize", hub_, "alice"}}) {
        // Dropping the index turns the hub into one made without it. The connection is closed
        // again before hxhub opens the file, so that it holds no lock in the way.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(hub_.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DROP INDEX INODESTS_THRUNODE", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        EXPECT_FALSE(hasThrunodeIndex(hub_));
        EXPECT_EQ(hxhub(write).exitCode, 0) << write[0];
        EXPECT_TRUE(hasThrunodeIndex(hub_)) << write[0];
    }

    /* A hub without the table, or without the column, is written to all the same. */
    const std::string bare = dir_.file("bare.db");
    // This hub has a users table and an INODESTS without THRUNODE. Authorizing must succeed, and
    // the failure to find the column must not stop it; no index at all is expected afterwards.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(bare.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(
                  db, "CREATE TABLE AUTHUSERS (USERNAME TEXT); CREATE TABLE INODESTS (NODE TEXT)",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(hxhub({"authorize", bare, "alice"}).exitCode, 0);
    EXPECT_TRUE(indexesOf(bare).empty()) << "no index on a column the hub lacks";
}

TEST_F(HxhubProgram, TheKeyIsIndexedOnceInTheHubsOrder)
{
    // COLLATE BINARY makes the index sort byte by byte. create makes this plain index, and the
    // first import replaces it with the unique one below, which can both order the rows and keep a
    // NODE from being stored twice.
    const std::string inOrder = "INODESTS_NODE CREATE INDEX \"INODESTS_NODE\" ON \"INODESTS\" "
                                "(\"NODE\" COLLATE BINARY)";
    const std::string unique = "INODESTS_KEY CREATE UNIQUE INDEX \"INODESTS_KEY\" ON "
                               "\"INODESTS\" (\"NODE\" COLLATE BINARY)";
    // Keeps the indexes whose column list begins with NODE, under any name, so that a second one
    // left beside the first would show in the comparison.
    const auto nodeIndexes = [&] {
        std::vector<std::string> names;
        for (const std::string &index : indexesOf(hub_))
            if (index.find("(\"NODE\"") != std::string::npos)
                names.push_back(index);
        return names;
    };
    create();
    EXPECT_EQ(nodeIndexes(), std::vector<std::string>{inOrder}) << "a new hub";
    EXPECT_EQ(hxhub({"import", hub_, csv("a.csv", "NODE,PRODUCT\nn1,WV\n")}).exitCode, 0);
    EXPECT_EQ(nodeIndexes(), std::vector<std::string>{unique}) << "the key's index serves both";
    EXPECT_EQ(hxhub({"import", hub_, csv("b.csv", "NODE,PRODUCT\nn2,WV\n")}).exitCode, 0);
    EXPECT_EQ(nodeIndexes(), std::vector<std::string>{unique}) << "imported again";

    /* A hub of before, without either, gains the index when it is written. */
    hubtest::execSql(hub_, "DROP INDEX INODESTS_KEY");
    // Authorizing writes only a user, yet it also brings back a missing index. It makes the plain
    // one, not the unique one that an import makes.
    EXPECT_EQ(hxhub({"authorize", hub_, "alice"}).exitCode, 0);
    EXPECT_EQ(nodeIndexes(), std::vector<std::string>{inOrder}) << "authorised";
}

/* An import into an empty hub makes its indexes once, at the end: a failed one leaves them as
 * they were, a whole one leaves every one of them there. */
TEST_F(HxhubProgram, AnImportIntoAnEmptyHubKeepsItsIndexes)
{
    // Keeps the part before the first blank, the index's name: "INODESTS_KEY CREATE UNIQUE ..."
    // gives "INODESTS_KEY".
    const auto names = [&] {
        std::vector<std::string> found;
        for (const std::string &index : indexesOf(hub_))
            found.push_back(index.substr(0, index.find(' ')));
        return found;
    };
    create();
    const std::vector<std::string> made = names();
    EXPECT_EQ(made, (std::vector<std::string>{"INODESTS_HOSTADDR", "INODESTS_NODE",
                                              "INODESTS_THRUNODE"}));
    // The second row repeats NODE a, so the import fails after it has begun. Any index dropped or
    // made by then must be back as before.
    EXPECT_EQ(hxhub({"import", hub_, csv("bad.csv", "NODE,PRODUCT\na,WV\na,KP\n")}).exitCode, 65);
    EXPECT_EQ(names(), made) << "a failed import";
    EXPECT_EQ(hxhub({"import", hub_, csv("a.csv", "NODE,PRODUCT,THRUNODE\nn1,WV,s\n")}).exitCode,
              0);
    // After a whole import INODESTS_KEY stands in the place of INODESTS_NODE, and the other two
    // are there again.
    EXPECT_EQ(names(),
              (std::vector<std::string>{"INODESTS_HOSTADDR", "INODESTS_KEY", "INODESTS_THRUNODE"}));
    EXPECT_EQ(systems(), (Rows{{"n1", "WV", ""}}));
}

TEST_F(HxhubProgram, ImportReadsQuotedCsvFields)
{
    create();
    // The data mixes what programs put in CSV files: a byte order mark before the header, CR LF
    // and LF line ends, a blank line, doubled quotes, a line feed inside quotes, and a last record
    // without a line end.
    const std::string data = "\xEF\xBB\xBF"
                             "PRODUCT,NODE,HOSTADDR\r\n"
                             "WV,plain,ip.pipe:#10.0.0.1[1918]<NM>hostA</NM>\r\n"
                             "\r\n"
                             "KP,\"with, comma\",\"with \"\"quotes\"\"\"\r\n"
                             "YB,\"two\nlines\",\n"
                             "GX, spaced ,\"\"";
    Outcome run = hxhub({"import", hub_, csv("s.csv", data)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Four records are counted; the blank line is not one. The blanks around "spaced" belong to
    // the value and are kept, which is why that row sorts first below.
    EXPECT_EQ(run.out, "added 4, updated 0 managed systems in " + hub_ + "\n");
    EXPECT_EQ(systems(), (Rows{{" spaced ", "GX", ""},
                               {"plain", "WV", "ip.pipe:#10.0.0.1[1918]<NM>hostA</NM>"},
                               {"two\nlines", "YB", ""},
                               {"with, comma", "KP", "with \"quotes\""}}));
}

TEST_F(HxhubProgram, ImportFromStandardInput)
{
    create();
    // A "-" in the place of the CSV file means standard input.
    Outcome run = hxhub({"import", hub_, "-"}, "NODE,PRODUCT\nfrom stdin,WV\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(systems(1), (Rows{{"from stdin"}}));
}

TEST_F(HxhubProgram, AFailedImportImportsNothing)
{
    create();
    /* Every refusal names the line (counted by line feeds, a record by the line it begins on)
     * and the field. */
    struct Case {
        // One refused file and the beginning of its message, which must follow the program's name
        // and the file's path. A text may stop early: "[y] is neither Y" checks only the first
        // part of a longer message.
        const char *what;
        std::string data;
        const char *error;
    } cases[] = {
        {"unknown column", "NODE,COLOUR\na,b\n",
         "line 1, field 2: the header names [COLOUR], which is not a column of INODESTS"},
        {"column twice", "NODE,PRODUCT,node\na,b,c\n",
         "line 1, field 3: the header names [node] twice"},
        {"no PRODUCT for a new system", "NODE,VERSION\na,1\n",
         "line 2, field 1 (NODE): [a] is not in the hub, and a new system needs a PRODUCT, "
         "which the header does not name"},
        {"no NODE", "PRODUCT\nWV\n", "line 1: the header names no NODE column"},
        {"short record", "NODE,PRODUCT\na,WV\nb\n",
         "line 3, field 2 (PRODUCT): missing; the record has 1 fields, the header names 2"},
        {"long record", "NODE,PRODUCT\na,WV\nb,KP,c\n",
         "line 3, field 3: one field more than the 2 the header names"},
        {"empty NODE", "PRODUCT,NODE\nWV,a\n\nKP,\n",
         "line 4, field 2 (NODE): empty; every system needs a NODE and a PRODUCT"},
        {"empty PRODUCT", "NODE,PRODUCT\n\"a\nb\",WV\nc,\"\"\n",
         "line 4, field 2 (PRODUCT): empty"},
        {"Q7ONLINE neither Y nor N", "NODE,PRODUCT,Q7ONLINE\na,WV,Y\nb,WV,N\nc,WV,maybe\n",
         "line 4, field 3 (Q7ONLINE): [maybe] is neither Y (online) nor N (offline)"},
        {"Q7ONLINE in lower case", "NODE,PRODUCT,Q7ONLINE\na,WV,y\n",
         "line 2, field 3 (Q7ONLINE): [y] is neither Y"},
        {"a NODE twice", "NODE,PRODUCT\na,WV\nb,WV\na,KP\n",
         "line 4, field 1 (NODE): [a] is on an earlier line too; an import names each system once"},
        {"unclosed quote", "NODE,PRODUCT\na,WV\n\"b\n", "line 3, field 1: malformed CSV"},
        {"text after a quoted field", "NODE,PRODUCT\nb,WV\n\"a\"x,WV\n",
         "line 3, field 1: malformed CSV"},
        {"no header", "", "line 1: no header row"},
    };
    for (const Case &c : cases) {
        Outcome run = hxhub({"import", hub_, csv("bad.csv", c.data)});
        EXPECT_EQ(run.exitCode, 65) << c.what;
        EXPECT_NE(run.err.find("hxhub: " + dir_.file("bad.csv") + ": " + c.error),
                  std::string::npos)
            << c.what << ": " << run.err;
        EXPECT_TRUE(systems().empty()) << c.what;
    }
}

TEST_F(HxhubProgram, HeaderNamesInAnyLetterCase)
{
    create();
    // The header's names are matched without regard to letter case, unlike the Q7ONLINE values,
    // where a lower-case y is refused.
    Outcome run = hxhub(
        {"import", hub_, csv("s.csv", "node,Product,q7Online,hostaddr\na,WV,Y,<NM>h</NM>\n")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(systems(), (Rows{{"a", "WV", "<NM>h</NM>"}}));
}

/* NODE is the key: a system imported again is updated where it stands in the hub's order; the
 * columns the new header leaves out keep their values. */
TEST_F(HxhubProgram, ImportingASystemAgainUpdatesItInItsPlace)
{
    create();
    ASSERT_EQ(hxhub({"import", hub_,
                     csv("first.csv", "NODE,PRODUCT,VERSION,HOSTADDR\n"
                                      "c,WV,06.10,<NM>hc</NM>\nb,KP,06.10,<NM>hb</NM>\n"
                                      "a,YB,06.10,<NM>ha</NM>\n")})
                  .exitCode,
              0);
    // The second file has its columns in another order and no HOSTADDR. Row b must take the new
    // version and keep its address, and the new system d gets an empty one.
    Outcome again =
        hxhub({"import", hub_, csv("again.csv", "PRODUCT,NODE,VERSION\nKP,b,06.30\nUX,d,06.30\n")});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "added 1, updated 1 managed systems in " + hub_ + "\n");
    // b is still the second row and d comes last. An update made by deleting and inserting again
    // would have moved b to the end.
    EXPECT_EQ(storedRows(), "c|WV|06.10|<NM>hc</NM>\n"
                            "b|KP|06.30|<NM>hb</NM>\n"
                            "a|YB|06.10|<NM>ha</NM>\n"
                            "d|UX|06.30|\n");
}

/* A hub written by other means may hold a NODE twice: hxhub says so and changes nothing. */
TEST_F(HxhubProgram, AHubThatHoldsANodeTwiceIsReportedNotMerged)
{
    create();
    // The rows go in with plain SQL. The hub has not been imported into yet, so its index on NODE
    // is not unique and lets the second "twice" in.
    hubtest::execSql(hub_, "INSERT INTO INODESTS (NODE, PRODUCT, VERSION) VALUES ('a', 'WV', "
                           "'1'), ('twice', 'KP', '1'), ('twice', 'YB', '2')");
    const std::string before = storedRows();
    Outcome run = hxhub({"import", hub_, csv("s.csv", "NODE,PRODUCT\ntwice,UX\nnew,WV\n")});
    EXPECT_EQ(run.exitCode, 65);
    // The message names the hub and not a line of the CSV file, as the trouble is in the hub. The
    // system "new", which is a good row by itself, must not be added either.
    EXPECT_EQ(run.err,
              "hxhub: cannot import into " + hub_ + ": INODESTS holds NODE [twice] in 2 rows\n");
    EXPECT_EQ(storedRows(), before);
}

TEST_F(HxhubProgram, ImportAndAuthorizeNeedAnExistingHub)
{
    Outcome import = hxhub({"import", hub_, csv("a.csv", "NODE,PRODUCT\na,WV\n")});
    // A missing hub ends with 69 and a hint to run hxhub create. Neither command may make the
    // file, which is checked below; a mistyped path would otherwise become a new hub.
    EXPECT_EQ(import.exitCode, 69);
    EXPECT_NE(import.err.find("hxhub create"), std::string::npos) << import.err;
    Outcome authorize = hxhub({"authorize", hub_, "alice"});
    EXPECT_EQ(authorize.exitCode, 69);
    EXPECT_FALSE(hubtest::fileExists(hub_));

    create();
    Outcome missingCsv = hxhub({"import", hub_, dir_.file("none.csv")});
    // An input file that cannot be opened has its own code, 66, so that a caller can tell it from
    // a missing hub.
    EXPECT_EQ(missingCsv.exitCode, 66);
    EXPECT_NE(missingCsv.err.find("cannot open"), std::string::npos) << missingCsv.err;
}

TEST_F(HxhubProgram, AuthorizeListsUsersOnce)
{
    std::string me;
    // The name is worked out here by the function for the effective user, and hxhub runs as the
    // same user, so --me must add this name.
    ASSERT_TRUE(hubtest::ok(hub::effectiveUserName(me)));
    create();
    ASSERT_EQ(hxhub({"authorize", hub_, "alice", "bob"}).exitCode, 0);
    Outcome run = hxhub({"authorize", hub_, "--me", "alice"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // alice was already listed, and is still confirmed in the output. Only the table shows that
    // she was not added a second time.
    EXPECT_EQ(run.out, me + " may use " + hub_ + "\nalice may use " + hub_ + "\n");

    hubtest::writeFile(dir_.file("list.sql"), "");
    std::string listed = "sqlite3 " + quoted(hub_) +
                         " 'SELECT USERNAME FROM AUTHUSERS ORDER BY rowid' >" +
                         quoted(dir_.file("list.sql"));
    ASSERT_EQ(std::system(listed.c_str()), 0);
    // Rows come in the order they were added: alice and bob from the first command, then the user
    // that --me stands for.
    EXPECT_EQ(readFile(dir_.file("list.sql")), "alice\nbob\n" + me + "\n");

    EXPECT_EQ(hxhub({"authorize", hub_, ""}).exitCode, 64);
}

/* A hub file is data: hxhub runs nothing stored in it, such as a trigger that would let whoever
 * wrote the file add users when its administrator imports systems. */
TEST_F(HxhubProgram, TriggersInTheHubFileNeverRun)
{
    create();
    // If it ran, the trigger would add a user for each system inserted. The import must succeed
    // and add its row with the trigger still in the file, leaving the users table empty.
    hubtest::execSql(hub_, "CREATE TRIGGER planted AFTER INSERT ON INODESTS BEGIN INSERT INTO "
                           "AUTHUSERS VALUES ('mallory'); END");
    Outcome run = hxhub({"import", hub_, csv("a.csv", "NODE,PRODUCT\na,WV\n")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(systems(1), (Rows{{"a"}}));
    const std::string users = "sqlite3 " + quoted(hub_) + " 'SELECT count(*) FROM AUTHUSERS' >" +
                              quoted(dir_.file("users"));
    ASSERT_EQ(std::system(users.c_str()), 0);
    EXPECT_EQ(readFile(dir_.file("users")), "0\n");
}

/* Where the user's data is written and cannot be: each a failure with its own exit code and
 * a message, the hub left as it was. */
TEST_F(HxhubProgram, WritesThatFailAreReported)
{
    create();
    ASSERT_EQ(hxhub({"import", hub_, csv("a.csv", "NODE,PRODUCT\nkept,WV\n")}).exitCode, 0);
    std::string rows;
    // Each row is at least 44 bytes long, so 2000 of them come to more than 85 KB, well past the
    // limit of 32768 bytes set below.
    for (int i = 0; i < 2000; ++i)
        rows += "system" + std::to_string(i) + ",WV,06.30,LVL=01,Y,HUB,<NM>host" +
                std::to_string(i) + "</NM>\n";
    const std::string many =
        csv("many.csv", "NODE,PRODUCT,VERSION,RESERVED,Q7ONLINE,THRUNODE,HOSTADDR\n" + rows);

    /* The commit cannot be written: the hub may not grow past 32 KiB here. */
    Outcome full = hxhub({"import", hub_, many}, "", "trap '' XFSZ; prlimit --fsize=32768 ");
    // With XFSZ ignored, which the program inherits from the shell, a write past the size limit
    // returns an error instead of ending the process by a signal. hxhub can then undo the import,
    // say why, and exit with 74.
    EXPECT_EQ(full.exitCode, 74) << full.err;
    EXPECT_NE(full.err.find("hxhub: cannot import into " + hub_ +
                            ": the import could not be committed, so nothing was imported: "),
              std::string::npos)
        << full.err;

    // A directory can be opened but not read, so this is a read failure with code 74 and not the
    // 66 of a file that cannot be opened.
    Outcome directory = hxhub({"import", hub_, dir_.path()});
    EXPECT_EQ(directory.exitCode, 74);
    EXPECT_EQ(directory.err, "hxhub: " + dir_.path() + ": cannot be read: Is a directory\n");

    /* What hxhub reports cannot be written: the import is done, the report is lost. */
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"},
          std::vector<std::string>{"authorize", hub_, "alice"}}) {
        // Standard output goes to /dev/full, where writes fail for lack of space. Output is part
        // of the result, so its loss must change the exit code even when the command's work was
        // done.
        Outcome lost = hxhub(args, "", "", "/dev/full");
        EXPECT_EQ(lost.exitCode, 74) << testing::PrintToString(args);
        EXPECT_EQ(lost.err, "hxhub: cannot write standard output: No space left on device\n");
    }
    // Only the row from the first import is there: nothing of the 2000 rows was kept.
    EXPECT_EQ(systems(1), (Rows{{"kept"}}));
}

/* A header without PRODUCT changes systems the hub holds: the columns it names take the new
 * values, the others keep theirs; a NODE the hub does not hold is refused, naming its line. */
TEST_F(HxhubProgram, AnUpdateOfSomeColumnsKeepsTheOthers)
{
    create();
    ASSERT_EQ(hxhub({"import", hub_,
                     csv("first.csv", "NODE,PRODUCT,VERSION,HOSTADDR,Q7ONLINE\n"
                                      "c,WV,06.10,<NM>hc</NM>,Y\nb,KP,06.20,<NM>hb</NM>,Y\n")})
                  .exitCode,
              0);
    const std::string columns = "NODE, PRODUCT, VERSION, HOSTADDR, Q7ONLINE";
    // The header names just the key and one column, in lower case. For b only Q7ONLINE may change;
    // its product, version and address must be as the first import left them, and c is untouched.
    Outcome online = hxhub({"import", hub_, csv("online.csv", "node,q7online\nb,N\n")});
    ASSERT_EQ(online.exitCode, 0) << online.err;
    EXPECT_EQ(online.out, "added 0, updated 1 managed systems in " + hub_ + "\n");
    EXPECT_EQ(storedRows(columns), "c|WV|06.10|<NM>hc</NM>|Y\nb|KP|06.20|<NM>hb</NM>|N\n");

    const std::string before = storedRows(columns);
    // The first row would be a valid update of c, and the second names an unknown system. NODE is
    // the second column here, so the message says field 2, and the update of c is not written
    // either.
    Outcome unknown = hxhub({"import", hub_, csv("unknown.csv", "Q7ONLINE,NODE\nY,c\nN,new\n")});
    EXPECT_EQ(unknown.exitCode, 65);
    EXPECT_EQ(unknown.err, "hxhub: " + dir_.file("unknown.csv") +
                               ": line 3, field 2 (NODE): [new] is not in the hub, and a new "
                               "system needs a PRODUCT, which the header does not name\n");
    EXPECT_EQ(storedRows(columns), before);
}

/* How many systems an import added and how many it updated, in place of one count. */
TEST_F(HxhubProgram, AnImportSaysHowManyItAddedAndUpdated)
{
    create();
    const struct {
        const char *data;
        const char *says;
    } imports[] = {
        {"NODE,PRODUCT\na,WV\nb,WV\n", "added 2, updated 0"},
        {"NODE,PRODUCT\nb,KP\nc,KP\nd,KP\n", "added 2, updated 1"},
        {"NODE,VERSION\nd,1\na,1\n", "added 0, updated 2"},
        {"NODE,PRODUCT\n", "added 0, updated 0"},
    };
    // The imports go into the same hub one after another, so each count depends on those before:
    // the second finds b and adds c and d, and the third updates d and a without a PRODUCT. A
    // header with no rows succeeds with two zeros.
    for (const auto &c : imports) {
        Outcome run = hxhub({"import", hub_, csv("s.csv", c.data)});
        EXPECT_EQ(run.exitCode, 0) << c.data << run.err;
        EXPECT_EQ(run.out, std::string(c.says) + " managed systems in " + hub_ + "\n") << c.data;
    }
}

/* Every bad row is told, in line order, up to a hundred, whether the import checks only or
 * writes: then nothing is written, and both end alike. */
TEST_F(HxhubProgram, EveryBadRowIsToldAndNothingIsWritten)
{
    create();
    ASSERT_EQ(hxhub({"import", hub_, csv("held.csv", "NODE,PRODUCT\nheld,WV\n")}).exitCode, 0);
    const std::string before = storedRows();
    const std::string bad = csv("bad.csv", "NODE,PRODUCT,Q7ONLINE\n"
                                           "a,WV,Y\n"
                                           "b,,Y\n"
                                           "c,WV,maybe\n"
                                           "a,KP,N\n"
                                           "held,KP,N\n"
                                           "d,WV\n"
                                           "held,YB,Y\n"
                                           "\"e\n");
    const std::string name = "hxhub: " + bad + ": ";
    const std::string told =
        name + "line 3, field 2 (PRODUCT): empty; every system needs a NODE and a PRODUCT\n" +
        name + "line 4, field 3 (Q7ONLINE): [maybe] is neither Y (online) nor N (offline)\n" +
        name +
        "line 5, field 1 (NODE): [a] is on an earlier line too; an import names each "
        "system once\n" +
        name +
        "line 7, field 3 (Q7ONLINE): missing; the record has 2 fields, the header names 3\n" +
        name +
        "line 8, field 1 (NODE): [held] is on an earlier line too; an import names each "
        "system once\n" +
        name + "line 9, field 1: malformed CSV: error parsing data while strict checking enabled\n";
    // The plain import and the check must give the same code and the same text, and leave the same
    // rows in the hub.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"import", hub_, bad},
          std::vector<std::string>{"import", "--check", hub_, bad}}) {
        Outcome run = hxhub(args);
        EXPECT_EQ(run.exitCode, 65) << args[1];
        EXPECT_EQ(run.out, "") << args[1];
        EXPECT_EQ(run.err, told) << args[1];
        EXPECT_EQ(storedRows(), before) << args[1];
    }

    /* Past the bound, the rest are counted. */
    std::string many = "NODE,PRODUCT\n";
    for (int i = 0; i < 150; ++i)
        many += "n" + std::to_string(i) + ",\n";
    Outcome bounded = hxhub({"import", "--check", hub_, csv("many.csv", many)});
    EXPECT_EQ(bounded.exitCode, 65);
    EXPECT_EQ(std::count(bounded.err.begin(), bounded.err.end(), '\n'), 101) << bounded.err;
    EXPECT_NE(bounded.err.find(": line 101, field 2 (PRODUCT): empty"), std::string::npos);
    EXPECT_EQ(bounded.err.find(": line 102,"), std::string::npos);
    EXPECT_NE(bounded.err.find("hxhub: " + dir_.file("many.csv") + ": and 50 more bad rows\n"),
              std::string::npos)
        << bounded.err;
}

TEST_F(HxhubProgram, ACheckOfGoodRowsSaysWhatTheImportWouldDoAndWritesNothing)
{
    create();
    ASSERT_EQ(hxhub({"import", hub_, csv("held.csv", "NODE,PRODUCT\nheld,WV\n")}).exitCode, 0);
    const std::string before = storedRows();
    const std::vector<std::string> indexes = indexesOf(hub_);
    // The option is accepted after the file names too. The hub holds "held", so the check must
    // look there to tell one update from one addition.
    Outcome run =
        hxhub({"import", hub_, csv("good.csv", "NODE,PRODUCT\nheld,KP\nnew,WV\n"), "--check"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "would add 1, update 1 managed systems in " + hub_ +
                           " (checked; nothing was written)\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(storedRows(), before);
    // The indexes are compared as well, because an import may change them and a check may not.
    EXPECT_EQ(indexesOf(hub_), indexes);

    /* The input's and the hub's failures end the check as they end the import. */
    EXPECT_EQ(hxhub({"import", "--check", hub_, dir_.file("none.csv")}).exitCode,
              hxhub({"import", hub_, dir_.file("none.csv")}).exitCode);
    EXPECT_EQ(hxhub({"import", "--check", dir_.file("none.db"), dir_.file("good.csv")}).exitCode,
              69);
}

/* The progress goes to standard error: never to a file unless asked for, never with --quiet;
 * it is cleared before anything else is said. */
TEST_F(HxhubProgram, TheProgressIsDrawnOnlyWhenAskedOrOnATerminal)
{
    create();
    const std::string systems = csv("s.csv", "NODE,PRODUCT\na,WV\nb,WV\n");
    // Standard error is a file here and not a terminal, so nothing is drawn. This run also adds
    // both systems, which is why the later ones only update.
    Outcome plain = hxhub({"import", hub_, systems});
    EXPECT_EQ(plain.err, "");
    Outcome quiet = hxhub({"import", "--quiet", hub_, systems});
    EXPECT_EQ(quiet.err, "");
    Outcome forced = hxhub({"import", "--progress", hub_, systems});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    // rfind with position 0 tests whether the text begins with this string. The file is a few
    // bytes long, so its size rounds to 0.0 MB.
    EXPECT_EQ(forced.err.rfind("\rhxhub: 0 rows, 100% of 0.0 MB", 0), 0u) << forced.err;
    EXPECT_NE(forced.err.find("\rhxhub: 2 rows read; writing the hub"), std::string::npos);
    // The last four characters are a carriage return and the escape sequence that erases to the
    // end of the line. They leave the terminal's line empty for what follows.
    EXPECT_EQ(forced.err.substr(forced.err.size() - 4), "\r\033[K") << forced.err;
    EXPECT_EQ(forced.out, "added 0, updated 2 managed systems in " + hub_ + "\n");

    /* On a terminal (script(1) gives hxhub one), it is drawn by default. */
    if (std::system("command -v script >/dev/null") != 0)
        GTEST_SKIP() << "no script(1) to run hxhub on a terminal";
    const std::string onTerminal = dir_.file("terminal");
    // The command passes through two shells, the one of std::system and the one script starts, so
    // it is quoted a second time as a whole. With -e, script returns the exit status of hxhub,
    // which the check below relies on.
    const std::string command =
        "TERM=dumb script -qec " +
        quoted(quoted(HXHUB_PATH) + " import " + quoted(hub_) + " " + quoted(systems)) +
        " /dev/null </dev/null >" + quoted(onTerminal) + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(readFile(onTerminal).find("\rhxhub: 0 rows"), std::string::npos)
        << readFile(onTerminal);
}

/* What the progress line says: the rate from the rows, the time left from the bytes (only
 * while the size is known and some, not all, is read). */
TEST(ProgressBar, TellsRowsRateShareAndTimeLeft)
{
    // In the first case 412000 rows in 4 s are 103000 a second; 12 of 48 MB are 25%, and the
    // remaining 36 MB at 3 MB a second take 12 s. A total of 0 means the size is unknown, so share
    // and time are left out. At 0 seconds there is no rate. More bytes than the total still show
    // as 100%.
    const struct {
        std::size_t rows;
        std::uint64_t bytes, total;
        double seconds;
        const char *line;
    } cases[] = {
        {412000, 12000000, 48000000, 4.0,
         "hxhub: 412000 rows, 25% of 48.0 MB, 103000 rows/s, 12 s left"},
        {5, 100, 0, 2.5, "hxhub: 5 rows, 2 rows/s"},
        {0, 0, 1000000, 0, "hxhub: 0 rows, 0% of 1.0 MB"},
        {10, 2000, 1000, 1.0, "hxhub: 10 rows, 100% of 0.0 MB, 10 rows/s"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hub::ProgressBar::line(c.rows, c.bytes, c.total, c.seconds), c.line);
}

/* users, revoke and remove: what each says, and a name the hub lacks refusing the whole
 * command with 65, naming every such name and changing nothing. */
TEST_F(HxhubProgram, UsersRevokeAndRemove)
{
    create();
    EXPECT_EQ(hxhub({"users", hub_}).out, "");
    ASSERT_EQ(hxhub({"authorize", hub_, "carol", "alice", "Bob", "b\xc3\xa9"}).exitCode, 0);
    ASSERT_EQ(hxhub({"import", hub_, csv("s.csv", "NODE,PRODUCT\nn3,WV\nn1,WV\nn2,KP\n")}).exitCode,
              0);
    Outcome users = hxhub({"users", hub_});
    EXPECT_EQ(users.exitCode, 0) << users.err;
    // Sorted by bytes: the capital B comes before the small letters, and "b\xc3\xa9" before
    // "carol" because b is less than c.
    EXPECT_EQ(users.out, "Bob\nalice\nb\xc3\xa9\ncarol\n") << "bytewise";

    // The commands run in order on one hub and build on each other. The first is refused as a
    // whole, so alice is still there for the fourth to revoke, while n1 can be removed once and is
    // then unknown. A name given twice is handled and reported once, and "bob" does not match
    // "Bob".
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string out, err;
    } cases[] = {
        {{"revoke", hub_, "alice", "dave", "alice", "erin"},
         65,
         "",
         "hxhub: " + hub_ + " lists no users [dave], [erin]; nothing was revoked\n"},
        {{"revoke", hub_, "bob"},
         65,
         "",
         "hxhub: " + hub_ + " lists no user [bob]; nothing was revoked\n"},
        {{"remove", hub_, "n1", "n9"},
         65,
         "",
         "hxhub: " + hub_ + " holds no managed system [n9]; nothing was removed\n"},
        {{"revoke", hub_, "alice", "carol", "alice"},
         0,
         "alice may no longer use " + hub_ + "\ncarol may no longer use " + hub_ + "\n",
         ""},
        {{"remove", hub_, "n1", "n3"},
         0,
         "removed n1 from " + hub_ + "\nremoved n3 from " + hub_ + "\n",
         ""},
        {{"remove", hub_, "n1"},
         65,
         "",
         "hxhub: " + hub_ + " holds no managed system [n1]; nothing was removed\n"},
        {{"revoke", dir_.file("none.db"), "x"}, 69, "", ""},
        {{"users", dir_.file("none.db")}, 69, "", ""},
        {{"remove", hub_}, 64, "", ""},
        {{"revoke", hub_}, 64, "", ""},
        {{"revoke", hub_, ""}, 64, "", ""},
        {{"users", hub_, "x"}, 64, "", ""},
    };
    for (const auto &c : cases) {
        Outcome run = hxhub(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << testing::PrintToString(c.args) << run.err;
        EXPECT_EQ(run.out, c.out) << testing::PrintToString(c.args);
        // An empty err in a failing case means that the wording is not fixed, only that something
        // must be said.
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.args);
        } else if (c.exitCode != 0) {
            EXPECT_NE(run.err, "") << testing::PrintToString(c.args);
        }
    }
    // What the successful commands left: alice and carol are gone from the users, n1 and n3 from
    // the systems. The refused commands must have taken nothing else away.
    EXPECT_EQ(hxhub({"users", hub_}).out, "Bob\nb\xc3\xa9\n");
    EXPECT_EQ(systems(1), (Rows{{"n2"}}));
}

/* Another program holds the hub for writing: hxhub waits a bounded time, then says so. */
TEST_F(HxhubProgram, AHubThatAnotherWriterHoldsIsUnavailable)
{
    create();
    // The lock is tried under both journal modes, as SQLite locks differently in each. hxhub waits
    // its 5 seconds in both rounds, so this test takes at least ten.
    for (const char *journal : {"DELETE", "WAL"}) {
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(hub_.c_str(), &other), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once, and the open transaction keeps it while
        // hxhub runs.
        ASSERT_EQ(sqlite3_exec(other,
                               (std::string("PRAGMA journal_mode = ") + journal +
                                "; BEGIN IMMEDIATE; INSERT INTO AUTHUSERS VALUES ('held')")
                                   .c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(other);
        Outcome run = hxhub({"import", hub_, csv("a.csv", "NODE,PRODUCT\na,WV\n")});
        EXPECT_EQ(run.exitCode, 69) << journal << ": " << run.err;
        EXPECT_NE(run.err.find(hub_ + ": another program is changing the hub (waited 5 s for it "
                                      "to finish; try again when it is done)"),
                  std::string::npos)
            << journal << ": " << run.err;
        // Undoes the user "held" and gives the lock back. The next round could not change the
        // journal mode while this transaction was open.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    // Neither refused import may have left its row behind once the other writer is gone.
    EXPECT_TRUE(systems().empty());
}

} // namespace
