/* A password in a hub location is never shown: every program (hxcli, hxhub, hxhubd), on every
 * way it fails, with the password in the URI's user information, as a parameter, in a
 * keyword=value connection string (refused, quoting nothing of it) or in libpq's own
 * PGPASSWORD, says nothing of it on standard output, standard error or in the trace. */
#include "tests/e2e/e2e_support.h"
#include "tests/support/pgdatabase.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace
{

using hxtest::Environment;
using hxtest::Result;

/* The password as the locations write it, and as libpq reads the %-encoded one. */
const char kSecret[] = "s3cr3tPw";
const char kEncodedSecret[] = "s3cr%33tPw";

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

/* `path` as the host of a libpq URI: every '/' %-encoded. */
std::string uriHost(const std::string &path)
{
    std::string host;
    for (char c : path)
        host += c == '/' ? std::string("%2F") : std::string(1, c);
    return host;
}

/* Where the locations point: a PostgreSQL server's socket directory, a database, a role. */
struct Server {
    std::string socketDir, database, user;
};

/* A location with a password, and what its programs run with. */
struct Located {
    const char *name;
    std::string location;
    Environment env;
    bool keywordForm;
};

std::vector<Located> locationsOf(const Server &s)
{
    const std::string host = uriHost(s.socketDir);
    return {
        {"user information",
         "postgresql://" + s.user + ":" + kEncodedSecret + "@" + host + "/" + s.database,
         {},
         false},
        {"parameter",
         "postgresql://" + s.user + "@" + host + "/" + s.database +
             "?sslmode=disable&password=" + kSecret,
         {},
         false},
        {"PGPASSWORD",
         "postgresql://" + s.user + "@" + host + "/" + s.database,
         {{"PGPASSWORD", kSecret}},
         false},
        {"keyword form",
         "host=" + s.socketDir + " dbname=" + s.database + " user=" + s.user +
             " password=" + kSecret,
         {},
         true},
        {"keyword form, quoted",
         "dbname = " + s.database + " password = '" + kSecret + " \\' x' host=" + s.socketDir,
         {},
         true},
    };
}

enum Program { kHxcli, kHxhub, kHxhubd };
const char *const kProgramNames[] = {"hxcli", "hxhub", "hxhubd"};

/* One way to fail: a program's words, split at spaces, with LOC standing for the location
 * (an assignment HX_HUB=LOC puts it in the environment instead), CSV for a CSV file and
 * SOCKET for a socket's path; its exit codes for a location in a URI and in keyword form;
 * whether the keyword form is what it is refused for. */
struct Failure {
    Program program;
    const char *words;
    int uriExit, keywordExit;
    bool refusesTheForm;
};

const Failure kFailures[] = {
    {kHxcli, "--hub LOC listsystems", 69, 64, true},
    {kHxcli, "HX_HUB=LOC listsystems", 69, 64, true},
    {kHxcli, "--hub LOC --bogus listsystems", 64, 64, false}, /* a bad option after it */
    {kHxcli, "--hub=LOC listsystems --bogus", 64, 64, false}, /* a bad command option */
    {kHxcli, "LOC listsystems", 64, 64, false},               /* in the command's place */
    {kHxcli, "--hubs=LOC listsystems", 64, 64, false},        /* a misspelt option */
    {kHxhub, "create LOC", 69, 64, true},
    {kHxhub, "import LOC CSV", 69, 64, true},
    {kHxhub, "authorize LOC --me", 69, 64, true},
    {kHxhub, "create LOC --bogus", 64, 64, false},
    {kHxhub, "import CSV LOC", 66, 66, false}, /* in the CSV file's place */
    {kHxhub, "--hub=LOC create", 64, 64, false},
    {kHxhubd, "--hub LOC --listen unix:SOCKET", 69, 64, true},
    {kHxhubd, "--hub LOC --bogus x", 64, 64, false},
    {kHxhubd, "--listen unix:SOCKET LOC", 64, 64, false},      /* where an option belongs */
    {kHxhubd, "--hub=LOC --listen unix:SOCKET", 69, 64, true}, /* --hub=LOC is --hub LOC */
};

/* `word` with the one of LOC, CSV and SOCKET that it holds put in. */
std::string filledIn(std::string word, const std::string &location, const std::string &csv,
                     const std::string &socket)
{
    for (const auto &[name, value] :
         {std::pair<std::string, std::string>{"LOC", location}, {"CSV", csv}, {"SOCKET", socket}}) {
        if (const std::size_t at = word.find(name); at != std::string::npos)
            return word.replace(at, name.size(), value);
    }
    return word;
}

class LocationSecrets : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        if (std::string(GetParam()) == "postgres") {
            HXTEST_NEEDS_POSTGRES();
            /* A role that logs in with its password, which the locations get wrong. */
            database_ = std::make_unique<hxtest::PgDatabase>();
            const std::string role = makeRole("_pw", "the-right-one");
            server_ = {hxtest::pgClusterDir(), database_->name(), role};
        } else {
            server_ = {dir_.file("no-server"), "hub", "hxuser"};
        }
    }

    void TearDown() override
    {
        for (const std::string &role : roles_)
            database_->run("DROP OWNED BY " + role + "; DROP ROLE " + role);
    }

    /* A role of the database's name and `suffix` that logs in with `password`. */
    std::string makeRole(const std::string &suffix, const std::string &password)
    {
        const std::string role = database_->name() + suffix;
        database_->run("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "' IN ROLE " +
                       hxtest::kPgPasswordRole);
        roles_.push_back(role);
        return role;
    }

    /* Runs `failure` with `located` in it; the trace of an hxcli run goes to `trace`. */
    Result run(const Failure &failure, const Located &located, const std::string &trace)
    {
        const std::string csv = dir_.file("systems.csv");
        hxtest::writeFile(csv, "NODE,PRODUCT\nhostA:WV,WV\n");
        Environment env = located.env;
        std::vector<std::string> words;
        std::istringstream split(failure.words);
        for (std::string word; split >> word;) {
            if (word == "HX_HUB=LOC")
                env["HX_HUB"] = located.location;
            else
                words.push_back(filledIn(word, located.location, csv, dir_.file("hxhubd.sock")));
        }
        switch (failure.program) {
        case kHxcli:
            env["HX_TRACE"] = "all";
            env["HX_TRACE_FILE"] = trace;
            return hxtest::hxcli(words, env);
        case kHxhub: return hxtest::run(HXHUB_PATH, words, env);
        case kHxhubd:
            /* Bounded: a server that went on to serve would be stopped. */
            words.insert(words.begin(), {"timeout", "60", HXHUBD_PATH});
            return hxtest::runWords(words, env);
        }
        return Result();
    }

    hxtest::ScratchDir dir_;
    Server server_;
    std::unique_ptr<hxtest::PgDatabase> database_;
    std::vector<std::string> roles_;
};

TEST_P(LocationSecrets, AreNeverShown)
{
    for (const Located &located : locationsOf(server_)) {
        for (const Failure &failure : kFailures) {
            const std::string trace = dir_.file("trace");
            unlink(trace.c_str());
            const Result r = run(failure, located, trace);
            const std::string what = std::string(located.name) + ", " +
                                     kProgramNames[failure.program] + " " + failure.words + ": ";
            EXPECT_EQ(r.exitCode, located.keywordForm ? failure.keywordExit : failure.uriExit)
                << what << r.err;
            EXPECT_NE(r.err, "") << what;
            const std::string shown = r.out + r.err + hxtest::readFile(trace);
            for (const char *secret : {kSecret, kEncodedSecret})
                EXPECT_FALSE(contains(shown, secret)) << what << shown;
            if (located.keywordForm && failure.refusesTheForm) {
                EXPECT_TRUE(contains(r.err, "keyword=value connection string")) << what << r.err;
                EXPECT_TRUE(contains(r.err, "postgresql://[USER@][HOST][:PORT]/DATABASE"))
                    << what << r.err;
                /* Nothing of the location is quoted, not even what holds no secret. */
                EXPECT_FALSE(contains(r.err, "dbname")) << what << r.err;
            }
        }
    }
}

/* A hub that opens with the password and then fails a request, naming itself: the error trace
 * of hxcli that opens it, and hxhubd's log and the trace of hxcli that it serves, show the
 * location with its password masked. */
TEST_P(LocationSecrets, AreNeverShownInTheTraceOrTheServiceLog)
{
    if (!database_)
        GTEST_SKIP() << "a server that accepts the password is needed";
    /* Made by its owner; read by a role whose password the locations hold, which may read
     * the tables but not the row, so that the listing fails after the hub's check. */
    const std::string csv = dir_.file("systems.csv");
    hxtest::writeFile(csv, "NODE,PRODUCT\nhostA:WV,WV\n");
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"create", database_->location()},
                                               {"import", database_->location(), csv},
                                               {"authorize", database_->location(), "--me"}}) {
        const Result made = hxtest::run(HXHUB_PATH, args);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    const std::string reader = makeRole("_reader", kSecret);
    database_->run("GRANT SELECT ON \"INODESTS\", \"VRXDPLY\", \"AUTHUSERS\" TO " + reader +
                   "; CREATE FUNCTION unreadable(bytea) RETURNS boolean LANGUAGE plpgsql AS "
                   "$$ BEGIN RAISE EXCEPTION 'the row may not be read'; END $$; "
                   "ALTER TABLE \"INODESTS\" ENABLE ROW LEVEL SECURITY; "
                   "CREATE POLICY unreadable ON \"INODESTS\" FOR SELECT TO " +
                   reader + " USING (unreadable(\"NODE\"))");

    const std::string trace = dir_.file("trace");
    const Environment traced = {{"HX_TRACE", "all"}, {"HX_TRACE_FILE", trace}};
    const std::string k099E = "099E: The request to the hub failed or its answer could not be "
                              "used. Run the command again with HX_TRACE=error to see why.\n";
    for (const Located &located : locationsOf({server_.socketDir, server_.database, reader})) {
        if (located.keywordForm)
            continue;
        Environment env = located.env;
        env.insert(traced.begin(), traced.end());
        unlink(trace.c_str());
        Result r = hxtest::hxcli({"--hub", located.location, "listsystems"}, env);
        EXPECT_EQ(r.exitCode, 8) << located.name << ": " << r.err;
        EXPECT_EQ(r.err, k099E) << located.name;
        std::string shown = r.out + r.err + hxtest::readFile(trace);
        EXPECT_TRUE(contains(shown, "query failed on hub postgresql://")) << shown;

        hxtest::HubDaemon::Options options(located.location);
        options.env = located.env;
        hxtest::HubDaemon daemon(options);
        unlink(trace.c_str());
        r = hxtest::hxcli({"--hub", daemon.unixLocation(), "listsystems"}, traced);
        EXPECT_EQ(r.exitCode, 8) << located.name << ": " << r.err;
        EXPECT_EQ(r.err, k099E) << located.name;
        daemon.stop();
        const std::string served = r.out + r.err + hxtest::readFile(trace) + daemon.log();
        EXPECT_TRUE(contains(served, "the row may not be read")) << served;
        shown += served;
        for (const char *secret : {kSecret, kEncodedSecret})
            EXPECT_FALSE(contains(shown, secret)) << located.name << ": " << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, LocationSecrets, testing::Values("unreachable", "postgres"),
                         [](const testing::TestParamInfo<const char *> &caseInfo) {
                             return std::string(caseInfo.param);
                         });

} // namespace
