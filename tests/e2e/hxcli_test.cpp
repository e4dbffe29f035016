/* hxcli itself: its command line, the hub it chooses, and failures around the command. */
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

using hxtest::Result;

// The fields run node, affinities, product, version, level, online, server, host address. In the
// CSV that HubMadeWithHxhub writes, the affinities come last instead, so rows cannot be copied
// between the two as they stand.
const hxtest::System kOne = {
    "hostA:WV",      "00000000000400000000000000000000", "WV", "06.30", "LVL=03", "Y", "HUB",
    "<NM>hostA</NM>"};
// What listsystems prints as CSV for a hub holding kOne alone. The version column joins two
// fields: 06.30 and the 03 of LVL=03 give 06.30.03.
const char kOneListed[] = "Managed System Name,Product,Version,Online\nhostA:WV,WV,06.30.03,Y\n";

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

TEST(Hxcli, HelpGoesToStandardOutput)
{
    for (const char *flag : {"--help", "-h"}) {
        const Result r = hxtest::hxcli({flag});
        EXPECT_EQ(r.exitCode, 0);
        // Just the usage line is pinned, so the rest of the help text can change freely.
        EXPECT_TRUE(contains(r.out, "Usage: hxcli [--hub HUB] [-o|--output table|csv|json] "
                                    "[--no-headers]\n"))
            << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST(Hxcli, BadCommandLinesAreUsageErrors)
{
    // Each row pairs a command line with a fragment of the complaint expected. A value that is
    // missing (--output at the end) and one that is present but empty (--output=) have different
    // messages, and listsystem shows that a shortened command name is not accepted.
    const struct {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{}, "no command given"},
        {{"--output"}, "option --output needs a value"},
        {{"--output", "xml", "listsystems"}, "unknown output format 'xml'"},
        {{"--output=", "listsystems"}, "needs a non-empty value"},
        {{"--hub"}, "option --hub needs a value"},
        {{"--verbose", "listsystems"}, "unknown option '--verbose'"},
        {{"listsystem"}, "unknown command 'listsystem'"},
        {{"deleteValuesArray"}, "unknown command 'deleteValuesArray'"},
    };
    for (const auto &tc : cases) {
        const Result r = hxtest::hxcli(tc.args);
        EXPECT_EQ(r.exitCode, 64) << ::testing::PrintToString(tc.args);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(contains(r.err, tc.says)) << r.err;
        EXPECT_TRUE(contains(r.err, "hxcli --help")) << r.err;
    }
}

TEST(Hxcli, HubComesFromTheOptionThenTheEnvironment)
{
    // The second path is never created, so the exit code tells which hub was chosen. With the
    // option on the good hub and HX_HUB on the missing one, the run succeeds only if the option
    // wins. With the two swapped it must end with 69, which also rules out falling back to the
    // environment.
    hxtest::ScratchDir dir;
    const std::string good = dir.path() + "/good.db";
    hxtest::makeHub(good, {kOne}, {hxtest::currentUser()});
    const std::string missing = dir.path() + "/missing.db";

    Result r = hxtest::hxcli({"--output", "csv", "listsystems"}, {{"HX_HUB", good}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kOneListed);

    r = hxtest::hxcli({"--hub=" + good, "--output=csv", "listsystems"}, {{"HX_HUB", missing}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kOneListed);

    r = hxtest::hxcli({"--hub", missing, "listsystems"}, {{"HX_HUB", good}});
    EXPECT_EQ(r.exitCode, 69);
}

TEST(Hxcli, HubThatCannotBeOpenedIsReportedBeforeTheCommandRuns)
{
    hxtest::ScratchDir dir;
    const std::string garbage = dir.path() + "/garbage.db";
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // closed before hxcli reads the file.
    std::ofstream(garbage) << "this is not a database, just some text that is long enough to "
                              "look like a header of something else entirely\n";
    const std::string empty = dir.path() + "/empty.db";
    // The braces matter: with parentheses this would declare a new variable called empty instead
    // of creating a zero-length file at that path.
    std::ofstream{empty};
    const std::string noTables = dir.path() + "/notables.db";
    hxtest::execSql(noTables, "CREATE TABLE other(x);");
    const std::string noColumn = dir.path() + "/nocolumn.db";
    // Both tables exist, so this hub gets past the table checks and fails on a column. INODESTS
    // has just NODE and PRODUCT here, and the message expected names AFFINITIES.
    hxtest::execSql(noColumn,
                    "CREATE TABLE INODESTS(NODE, PRODUCT); CREATE TABLE AUTHUSERS(USERNAME);"
                    "INSERT INTO INODESTS VALUES('a', 'WV');");
    const std::string noUsers = dir.path() + "/nousers.db";
    // Built whole and then stripped of one table, so that the missing AUTHUSERS is the only thing
    // wrong with it.
    hxtest::makeHub(noUsers, {kOne}, {});
    hxtest::execSql(noUsers, "DROP TABLE AUTHUSERS;");

    const struct {
        std::string hub;
        const char *why;
    } cases[] = {
        {dir.path() + "/missing.db", "no such file"},
        {dir.path(), "not a regular file"},
        {garbage, "file is not a database"},
        {empty, "not a hub file (no such table: INODESTS)"},
        {noTables, "not a hub file (no such table: INODESTS)"},
        {noColumn, "not a hub file (no such column: AFFINITIES)"},
        /* Told as such, not as "not authorised". */
        {noUsers, "not a hub file (no such table: AUTHUSERS)"},
    };
    for (const auto &tc : cases) {
        const Result r = hxtest::hxcli({"--hub", tc.hub, "listsystems"});
        EXPECT_EQ(r.exitCode, 69) << tc.hub;
        EXPECT_EQ(r.out, "");
        // The whole of standard error is compared, so a further message from listsystems itself
        // would fail the case.
        EXPECT_EQ(r.err, "hxcli: the hub " + tc.hub + " cannot be opened: " + tc.why + "\n");
    }
    // These two checks come after the loop because they look at what the runs left behind. SQLite
    // creates a missing database on opening unless told otherwise.
    EXPECT_EQ(fs::file_size(empty), 0u) << "the probe must not write to the hub";
    EXPECT_FALSE(fs::exists(dir.path() + "/missing.db")) << "the probe must not create the hub";
}

TEST(Hxcli, UnreadableHubFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    hxtest::ScratchDir dir;
    const std::string hub = dir.path() + "/locked.db";
    hxtest::makeHub(hub, {kOne}, {hxtest::currentUser()});
    fs::permissions(hub, fs::perms::none);
    const Result r = hxtest::hxcli({"--hub", hub, "listsystems"});
    EXPECT_EQ(r.exitCode, 69);
    EXPECT_TRUE(contains(r.err, "cannot be opened")) << r.err;
}

/* Started through links to it, in another directory and through a linked directory, hxcli
 * still finds its own tree: the module, the resources and the sample hub. */
TEST(Hxcli, StartedThroughALinkFindsItsOwnTree)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.path() + "/hub.db";
    hxtest::makeHub(hub, {kOne}, {hxtest::currentUser()});
    fs::create_directory(dir.path() + "/bin");
    // The target is made absolute because a relative one would be resolved from the directory that
    // holds the link, not from where the test runs.
    fs::create_symlink(fs::absolute(hxtest::hxcliPath()), dir.path() + "/bin/hxcli");
    fs::create_directory_symlink(fs::absolute(hxtest::hxcliPath()).parent_path(),
                                 dir.path() + "/linked");
    for (const std::string &program : {dir.path() + "/bin/hxcli", dir.path() + "/linked/hxcli"}) {
        const Result r = hxtest::run(program, {"--hub", hub, "--output", "csv", "listsystems"});
        EXPECT_EQ(r.exitCode, 0) << program << ": " << r.err;
        EXPECT_EQ(r.out, kOneListed) << program;
        // Without --hub this run depends on the sample hub, so it succeeds only if hxcli finds its
        // tree from the link.
        const Result sample = hxtest::run(program, {"--output", "csv", "listsystems"});
        EXPECT_EQ(sample.exitCode, 0) << program << ": " << sample.err;
    }
}

TEST(Hxcli, MissingModuleOrEntryIsReported)
{
    hxtest::ScratchDir hubDir;
    const std::string hub = hubDir.path() + "/hub.db";
    // The hub is valid and the user authorised, so the 70 expected below can come only from the
    // module, not from the hub.
    hxtest::makeHub(hub, {kOne}, {hxtest::currentUser()});

    hxtest::ScratchDir bare;
    Result r = hxtest::run(e2e::installCopy(bare, nullptr), {"--hub", hub, "listsystems"});
    EXPECT_EQ(r.exitCode, 70);
    EXPECT_TRUE(contains(r.err, "hxcli: cannot load the command module " + bare.path() +
                                    "/lib/hxcli/libvrxcli.so"))
        << r.err;

    hxtest::ScratchDir noEntry;
    r = hxtest::run(e2e::installCopy(noEntry, NOENTRY_MODULE_PATH), {"--hub", hub, "listsystems"});
    EXPECT_EQ(r.exitCode, 70);
    EXPECT_EQ(r.err, "hxcli: the command module " + noEntry.path() +
                         "/lib/hxcli/libvrxcli.so has no entry 'listsystems'\n");
    EXPECT_EQ(r.out, "");
}

#ifdef HXHUB_PATH
/* The way a user makes a hub: create it, import systems from CSV, authorise users. */
TEST(Hxcli, HubMadeWithHxhub)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.path() + "/mine.db";
    const std::string csvFile = dir.path() + "/systems.csv";
    std::ofstream(csvFile)
        << "NODE,PRODUCT,VERSION,RESERVED,Q7ONLINE,THRUNODE,HOSTADDR,AFFINITIES\n"
           "hostZ:KP,KP,06.30,LVL=01,Y,HUB,<NM>hostZ</NM>,"
           "00000000000000000000200000000000\n";
    EXPECT_EQ(hxtest::run(HXHUB_PATH, {"create", hub}).exitCode, 0);
    EXPECT_EQ(hxtest::run(HXHUB_PATH, {"import", hub, csvFile}).exitCode, 0);

    // The hub opens and holds a system, yet the exit code is 2, not the 69 of a hub that cannot be
    // opened.
    Result r = hxtest::hxcli({"--hub", hub, "listsystems"});
    EXPECT_EQ(r.exitCode, 2) << "nobody is authorised yet";

    EXPECT_EQ(hxtest::run(HXHUB_PATH, {"authorize", hub, "--me"}).exitCode, 0);
    r = hxtest::hxcli({"--hub", hub, "--output", "csv", "listsystems", "-d"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Managed System Name,Product,Version,Online,Standard Affinity\n"
                     "hostZ:KP,KP,06.30.01,Y,Yes\n");
}

TEST(Hxcli, SampleHubIsTheDefault)
{
    const Result r = hxtest::hxcli({"--output", "csv", "listsystems"});
    // Stops here on failure, since comparing the seed with a failed listing would only add noise.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    /* Every system of the seed is listed once. */
    std::ifstream seed(SAMPLE_HUB_SEED);
    std::string line;
    // Drops the seed's header line so that it is not counted as a system.
    std::getline(seed, line);
    int systems = 0;
    while (std::getline(seed, line)) {
        ++systems;
        const std::string node = line.substr(0, line.find(','));
        // The newline and the comma make the name match a whole first field: a node a1 is not
        // found inside xa1 or a10. The listing's own header supplies the newline before the first
        // row.
        EXPECT_TRUE(contains(r.out, "\n" + node + ",")) << node;
    }
    // One line for each system plus the header. With the check on each name above, this leaves no
    // room for extra rows, provided the names in the seed are distinct.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), systems + 1);
}
#endif

} // namespace
