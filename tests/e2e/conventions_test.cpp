/* The command-line convention hxcli, hxhub and hxhubd share, and the exit status of a hub
 * that cannot be reached or of a file of the user's that cannot be read or used. */
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

using hxtest::Result;

// One row of the table: a command line and what has to come back. `program` is the bare name, such
// as hxhub, which programPath turns into a path. `out` is matched as a prefix and `err` as a
// whole, so a help text may grow while a refusal is fixed to the letter.
struct Line {
    const char *program; /* HXCLI, HXHUB or HXHUBD below */
    std::vector<std::string> args;
    int exitCode;
    std::string out; /* the start of standard output */
    std::string err; /* all of standard error */
};

// Every name other than hxcli and hxhub ends at hxhubd, so a further program needs a branch of its
// own here.
std::string programPath(const std::string &name)
{
    if (name == "hxcli")
        return hxtest::hxcliPath();
    return name == "hxhub" ? HXHUB_PATH : HXHUBD_PATH;
}

// Builds the two lines expected for a usage error. With a command, refusal("hxcli", "listsystems",
// "W") gives "hxcli: listsystems: W" and "Try 'hxcli listsystems --help' for more information.";
// with an empty command both mentions of it drop out together with their separators.
std::string refusal(const std::string &program, const std::string &command, const std::string &why)
{
    return program + ": " + (command.empty() ? "" : command + ": ") + why + "\nTry '" + program +
           " " + (command.empty() ? "" : command + " ") + "--help' for more information.\n";
}

TEST(Conventions, EveryProgramReadsItsCommandLineTheSameWay)
{
    const std::string version = std::string(" ") + HX_E2E_VERSION + "\n";
    // A refusal names the command only when the bad option comes after it: `-o xml listsystems` is
    // refused in the name of hxcli, `listsystems -ojson --output=xml` in that of hxcli
    // listsystems. In the latter the valid json does not excuse the later xml.
    const Line lines[] = {
        /* --version */
        {"hxcli", {"--version"}, 0, "hxcli" + version, ""},
        {"hxhub", {"--version"}, 0, "hxhub" + version, ""},
        {"hxhubd", {"--version"}, 0, "hxhubd" + version, ""},
        /* --help, COMMAND --help, help [COMMAND] */
        {"hxcli", {"--help"}, 0, "Usage: hxcli [--hub HUB] [-o|--output", ""},
        {"hxcli", {"help"}, 0, "Usage: hxcli [--hub HUB]", ""},
        {"hxcli", {"help", "listsystems"}, 0, "Usage: hxcli [OPTIONS] listsystems", ""},
        {"hxhub", {"--help"}, 0, "Usage: hxhub create HUB", ""},
        {"hxhub", {"import", "--help"}, 0, "Usage: hxhub import ", ""},
        {"hxhub", {"help", "authorize"}, 0, "Usage: hxhub authorize HUB", ""},
        {"hxhubd", {"--help"}, 0, "Usage: hxhubd --hub HUB", ""},
        {"hxhubd", {"-h"}, 0, "Usage: hxhubd --hub HUB", ""},
        /* did you mean, for options and commands; one line and the pointer to --help */
        {"hxcli",
         {"--hepl"},
         64,
         "",
         refusal("hxcli", "", "unknown option '--hepl' (did you mean '--help'?)")},
        {"hxcli",
         {"listsytems"},
         64,
         "",
         refusal("hxcli", "", "unknown command 'listsytems' (did you mean 'listsystems'?)")},
        {"hxcli", {"help", "lists"}, 64, "", refusal("hxcli", "", "unknown command 'lists'")},
        {"hxhub",
         {"crate", "h.db"},
         64,
         "",
         refusal("hxhub", "", "unknown command 'crate' (did you mean 'create'?)")},
        {"hxhubd", {"--bogus"}, 64, "", refusal("hxhubd", "", "unknown option '--bogus'")},
        {"hxhubd",
         {"--lisen", "unix:x"},
         64,
         "",
         refusal("hxhubd", "", "unknown option '--lisen' (did you mean '--listen'?)")},
        {"hxhubd",
         {"--version=2"},
         64,
         "",
         refusal("hxhubd", "", "option --version takes no value")},
        {"hxhubd", {"--hub"}, 64, "", refusal("hxhubd", "", "option --hub needs a value")},
        /* --name=value is --name value */
        {"hxhubd",
         {"--hub=x.db", "--listen=unix:", "--max-connections=0"},
         64,
         "",
         refusal("hxhubd", "", "the value '0' of --max-connections is not usable")},
        {"hxcli",
         {"-o", "xml", "listsystems"},
         64,
         "",
         refusal("hxcli", "", "unknown output format 'xml' (use table, csv or json)")},
        {"hxcli",
         {"listsystems", "-ojson", "--output=xml"},
         64,
         "",
         refusal("hxcli", "listsystems", "unknown output format 'xml' (use table, csv or json)")},
        /* -- ends the options: what follows is an operand */
        {"hxcli", {"--", "--help"}, 64, "", refusal("hxcli", "", "unknown command '--help'")},
        {"hxhubd",
         {"--", "--help"},
         64,
         "",
         refusal("hxhubd", "", "unexpected argument '--help' (hxhubd takes options only)")},
    };
    for (const Line &line : lines) {
        const std::string label =
            std::string(line.program) + " " + ::testing::PrintToString(line.args);
        const Result r = hxtest::run(programPath(line.program), line.args);
        EXPECT_EQ(r.exitCode, line.exitCode) << label << r.err;
        // Compares only as many characters as the row gives, so "Usage: hxcli [--hub HUB]" passes
        // whatever follows it. Output shorter than the expected start fails, and an empty `out`
        // matches any output.
        EXPECT_EQ(r.out.compare(0, line.out.size(), line.out), 0) << label << r.out;
        EXPECT_EQ(r.err, line.err) << label;
    }
}

TEST(Conventions, DashOIsOutputBeforeAndAfterTheCommandAndCsvEndsLinesWithLf)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    // The listing joins the version and level of this row: 06.30 and LVL=03 appear as 06.30.03 in
    // each expected text.
    hxtest::makeHub(hub,
                    {{"hostA:WV", "00000000000400000000000000000000", "WV", "06.30", "LVL=03", "N",
                      "HUB", "<NM>hostA</NM>"}},
                    {hxtest::currentUser()});
    // The same two lines with either line end; --csv-crlf selects the second wherever it stands,
    // before or after the command.
    const std::string lf = "Managed System Name,Product,Version,Online\nhostA:WV,WV,06.30.03,N\n";
    const std::string crlf =
        "Managed System Name,Product,Version,Online\r\nhostA:WV,WV,06.30.03,N\r\n";
    // Each row puts the options in another place or spelling around the same command. In the last
    // one `--` ends only the options in front of the command: the -o json behind listsystems is
    // still read as an option.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--hub", hub, "-o", "csv", "listsystems"}, lf},
        {{"--hub", hub, "listsystems", "-o", "csv"}, lf},
        {{"--hub", hub, "listsystems", "-ocsv"}, lf},
        {{"--hub", hub, "--csv-crlf", "listsystems", "-o", "csv"}, crlf},
        {{"--hub", hub, "listsystems", "--output=csv", "--csv-crlf", "--no-headers"},
         "hostA:WV,WV,06.30.03,N\r\n"},
        {{"--hub", hub, "--", "listsystems", "-o", "json"},
         "[\n  {\"name\": \"hostA:WV\", \"product\": \"WV\", \"version\": \"06.30.03\", "
         "\"online\": false}\n]\n"},
    };
    for (const auto &c : cases) {
        const Result r = hxtest::hxcli(c.args);
        EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(c.args) << r.err;
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
    }
}

TEST(Conventions, AnUnknownTraceLevelIsNamedOnce)
{
    // The hub file does not exist, so the run ends with 69 and the whole of standard error can be
    // foreseen.
    const Result r = hxtest::hxcli({"--hub", "/nonexistent/hub.db", "listsystems"},
                                   {{"HX_TRACE", "eror,bogus"}});
    EXPECT_EQ(r.exitCode, 69);
    // One line for each unknown level, in the order of the list, and then the hub's own error: a
    // bad HX_TRACE is reported but does not stop the run.
    EXPECT_EQ(r.err, "hxcli: HX_TRACE: unknown trace level 'eror' ignored (use flow, detail, "
                     "error or all)\n"
                     "hxcli: HX_TRACE: unknown trace level 'bogus' ignored (use flow, detail, "
                     "error or all)\n"
                     "hxcli: the hub /nonexistent/hub.db cannot be opened: no such file\n");
}

/* A hub file that cannot be read says so in the system's words, not SQLite's ("unable to
 * open database file"). Root reads any file: as root, hxcli runs as nobody. */
TEST(ExitStatus, AnUnreadableHubFileIs69WithTheSystemsReason)
{
    namespace fs = std::filesystem;
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("locked.db");
    hxtest::makeHub(hub, {}, {hxtest::currentUser()});
    // Others get search permission on the directory (mode 0711), so that the refusal comes from
    // the hub file itself even when the program runs as nobody. The owner keeps the rights needed
    // to create and remove files in it.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Comes after makeHub, which still has to write the file.
    fs::permissions(hub, fs::perms::none);
    if (geteuid() == 0 && !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "root reads any file, and setpriv is not there to drop to nobody";
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {hxtest::hxcliPath(),
         {"--hub", hub, "listsystems"},
         "hxcli: the hub " + hub + " cannot be opened: Permission denied\n"},
        {HXHUB_PATH, {"users", hub}, "hxhub: cannot open hub " + hub + ": Permission denied\n"},
        {HXHUB_PATH,
         {"authorize", hub, "someone"},
         "hxhub: cannot open hub " + hub + ": Permission denied\n"},
    };
    for (Case &c : cases) {
        std::string program = c.program;
        if (geteuid() == 0) {
            // The command becomes setpriv, its options, the real program and then that program's
            // arguments, as in `setpriv --reuid=65534 --regid=65534 --clear-groups hxhub users
            // HUB`. Clearing the supplementary groups keeps the process from holding on to root's.
            c.args.insert(c.args.begin(),
                          {"--reuid=65534", "--regid=65534", "--clear-groups", program});
            program = "/usr/bin/setpriv";
        }
        const Result r = hxtest::run(program, c.args);
        EXPECT_EQ(r.exitCode, 69) << c.program;
        EXPECT_EQ(r.out, "") << c.program;
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(ExitStatus, AHubNotReachedIs69AndAFileOfTheUsers66Or78)
{
    hxtest::ScratchDir dir;
    // A fatal failure inside the helper only returns from the helper; the wrapper ends this test
    // as well, since the first row means nothing without the socket.
    ASSERT_NO_FATAL_FAILURE(hxtest::makeStaleSocket(dir.file("stopped.sock")));
    hxtest::writeFile(dir.file("regular"), "not a socket");
    // The opening line of a certificate without a usable body: a file that can be read but not
    // used, hence 78 below and not 66.
    hxtest::writeFile(dir.file("garbled.pem"), "-----BEGIN CERTIFICATE-----\nnot base64\n");
    hxtest::Certificates certificates;
    const hxtest::Certificates::Pair client = certificates.client();
    // A second pair, whose key fails only because it belongs to another certificate.
    const hxtest::Certificates::Pair other = certificates.makeClient("other");
    // The https rows expect 66 or 78, not the 69 of a hub that is not reached, so hxcli has to
    // judge the certificate and key before a failed connection can decide the exit status.
    const std::string https = "https://127.0.0.1:1";
    const struct {
        std::string hub;
        hxtest::Environment env;
        int exitCode;
        std::string err;
    } cases[] = {
        {"unix:" + dir.file("stopped.sock"),
         {},
         69,
         "hxcli: the hub unix:" + dir.file("stopped.sock") +
             " cannot be reached: connection refused\n"},
        {"unix:",
         {},
         69,
         "hxcli: the hub unix: cannot be reached: unix: names no socket path (write unix:PATH)\n"},
        {"unix:" + dir.file("regular"),
         {},
         69,
         "hxcli: the hub unix:" + dir.file("regular") +
             " cannot be reached: " + dir.file("regular") +
             " is a regular file, not a socket (a hub file is named without unix:)\n"},
        {https,
         {{"HX_TLS_CERT", dir.file("missing.pem")}, {"HX_TLS_KEY", client.key}},
         66,
         "hxcli: cannot read the TLS certificate " + dir.file("missing.pem") +
             ": No such file or directory\n"},
        {https,
         {{"HX_TLS_CERT", client.certificate}, {"HX_TLS_KEY", dir.path()}},
         66,
         "hxcli: cannot read the TLS key " + dir.path() + ": Is a directory\n"},
        {https,
         {{"HX_TLS_CERT", client.certificate}, {"HX_TLS_KEY", other.key}},
         78,
         "hxcli: the TLS key " + other.key + " does not match the TLS certificate " +
             client.certificate + "\n"},
    };
    for (const auto &c : cases) {
        const Result r = hxtest::hxcli({"--hub", c.hub, "listsystems"}, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.hub << r.err;
        EXPECT_EQ(r.out, "") << c.hub;
        EXPECT_EQ(r.err, c.err) << c.hub;
    }
    // Stands apart from the table because only the start of its message is compared. It also names
    // the files by --tls-cert and --tls-key, where the rows above use the environment.
    const Result garbled = hxtest::hxcli({"--hub", https, "--tls-cert", dir.file("garbled.pem"),
                                          "--tls-key", client.key, "listsystems"});
    EXPECT_EQ(garbled.exitCode, 78) << garbled.err;
    const std::string start = "hxcli: the TLS certificate " + dir.file("garbled.pem") +
                              " cannot be used: no PEM certificate in it";
    EXPECT_EQ(garbled.err.compare(0, start.size(), start), 0) << garbled.err;
}

} // namespace
