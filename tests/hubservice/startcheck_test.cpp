/* What hxhubd checks before it listens, alone with --check and at a start: the TLS files and
 * the hub, each failure one line naming the file with its exit code, nothing announced and
 * no socket touched. And what it does with signals and its socket file once it serves. */
#include "tests/hubservice/hubservice_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

using hxtest::runHxhubd;

/* Whether `text` is one line. */
bool oneLine(const std::string &text)
{
    return !text.empty() && text.find('\n') == text.size() - 1;
}

bool isSocket(const std::string &path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

/* What every usage error of hxhubd says after its first line. */
std::string usageErrorEnd()
{
    const hxtest::Result r = runHxhubd({"--max-connections", "0"});
    EXPECT_EQ(r.exitCode, 64) << r.err;
    const std::size_t end = r.err.find('\n');
    return end == std::string::npos ? r.err : r.err.substr(end + 1);
}

/* Waits, up to a bound, until the daemon's log holds `line`. */
bool logShows(const hxtest::HubDaemon &daemon, const std::string &line)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (daemon.log().find(line) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class StartCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hubservice::makeGeneratedHub(hub_, 3);
        hxtest::makeStaleSocket(stale_);
    }

    hxtest::ScratchDir dir_;
    const std::string hub_ = dir_.file("hub.db");
    const std::string stale_ = dir_.file("stale.sock");
};

TEST_F(StartCheck, EachProblemIsOneLineWithItsCodeAndAStartSaysTheSameWithoutListening)
{
    hxtest::Certificates certificates;
    const hxtest::Certificates::Pair other = certificates.makeServer("other.test");
    const std::string cert = certificates.server().certificate, key = certificates.server().key,
                      ca = certificates.ca();
    const std::string garbage = dir_.file("garbage.pem"), empty = dir_.file("empty.pem"),
                      missing = dir_.file("missing.pem"), encrypted = dir_.file("encrypted.key"),
                      noSchema = dir_.file("noschema.db"), noHub = dir_.file("missing.db");
    hxtest::writeFile(garbage, "-----BEGIN CERTIFICATE-----\nnot base64 at all\n");
    hxtest::writeFile(empty, "");
    hxtest::execSql(noSchema, "CREATE TABLE other (x TEXT)");
    const hxtest::Result locked = hxtest::runWords(
        {"openssl", "pkey", "-in", key, "-aes256", "-passout", "pass:secret", "-out", encrypted});
    ASSERT_EQ(locked.exitCode, 0) << locked.err;

    /* A port of the loopback that refuses connections: bound, never listening. */
    const int closed = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof loopback;
    ASSERT_EQ(bind(closed, reinterpret_cast<sockaddr *>(&loopback), sizeof loopback), 0)
        << std::strerror(errno);
    ASSERT_EQ(getsockname(closed, reinterpret_cast<sockaddr *>(&loopback), &length), 0);
    const std::string closedPort = std::to_string(ntohs(loopback.sin_port));

    const std::string tlsFiles = "; the certificate " + cert + ", its key " + key +
                                 " and the client CA " + ca + " are usable";
    const struct {
        const char *what;
        std::string hub, cert, key, ca;
        std::vector<std::string> extra;
        int exitCode;
        std::string said; /* the line after "hxhubd: ", or how it begins (OpenSSL's reason
                           * follows) */
    } cases[] = {
        {"a good pair", hub_, cert, key, ca, {}, 0, ""},
        {"no TLS files", hub_, "", "", "", {}, 0, ""},
        {"no certificate",
         hub_,
         missing,
         key,
         ca,
         {},
         66,
         "the certificate " + missing + " cannot be read: No such file or directory"},
        {"a directory for a key",
         hub_,
         cert,
         dir_.path(),
         ca,
         {},
         66,
         "the key " + dir_.path() + " cannot be read: Is a directory"},
        {"no client CA",
         hub_,
         cert,
         key,
         missing,
         {},
         66,
         "the client CA " + missing + " cannot be read: No such file or directory"},
        {"the key of another certificate",
         hub_,
         cert,
         other.key,
         ca,
         {},
         78,
         "the key " + other.key + " is not the certificate's: "},
        {"a certificate that is none",
         hub_,
         garbage,
         key,
         ca,
         {},
         78,
         "the certificate " + garbage + " cannot be used: "},
        {"an empty certificate",
         hub_,
         empty,
         key,
         ca,
         {},
         78,
         "the certificate " + empty + " cannot be read: it is empty"},
        {"an encrypted key",
         hub_,
         cert,
         encrypted,
         ca,
         {},
         78,
         "the key " + encrypted + " is encrypted, and hxhubd takes no passphrase: "},
        {"a client CA that is none",
         hub_,
         cert,
         key,
         garbage,
         {},
         78,
         "the client CA " + garbage + " holds no CA certificate: "},
        {"TLS 1.2 ciphers that name none",
         hub_,
         cert,
         key,
         ca,
         {"--ciphers", "NO-SUCH-CIPHER"},
         78,
         "the TLS 1.2 ciphers 'NO-SUCH-CIPHER' name none this OpenSSL offers: "},
        {"no hub",
         noHub,
         "",
         "",
         "",
         {},
         69,
         "the hub " + noHub + " cannot be opened: No such file or directory"},
        {"a directory for a hub",
         dir_.path(),
         "",
         "",
         "",
         {},
         69,
         "the hub " + dir_.path() + " cannot be opened: Is a directory"},
        {"a database without the hub's tables",
         noSchema,
         "",
         "",
         "",
         {},
         69,
         "the hub " + noSchema + " cannot be opened: not a hub file (no such table: "},
        {"a PostgreSQL server that is not there",
         "postgresql://hx:secret@127.0.0.1:" + closedPort + "/hub",
         "",
         "",
         "",
         {},
         69,
         "the hub postgresql://hx:***@127.0.0.1:" + closedPort +
             "/hub cannot be opened: connection to server at \"127.0.0.1\", port " + closedPort +
             " failed: Connection refused"},
        {"a TLS file checked before the hub",
         noHub,
         missing,
         key,
         ca,
         {},
         66,
         "the certificate " + missing + " cannot be read: No such file or directory"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> files;
        for (const auto &[option, value] :
             {std::make_pair("--cert", &c.cert), std::make_pair("--key", &c.key),
              std::make_pair("--client-ca", &c.ca)})
            if (!value->empty())
                files.insert(files.end(), {option, *value});
        files.insert(files.end(), c.extra.begin(), c.extra.end());

        /* --check on the socket path of a start leaves the stale socket there. */
        std::vector<std::string> args = {"--check", "--hub", c.hub, "--listen", "unix:" + stale_};
        args.insert(args.end(), files.begin(), files.end());
        const hxtest::Result check = runHxhubd(args);
        EXPECT_EQ(check.exitCode, c.exitCode) << c.what << ": " << check.err;
        EXPECT_TRUE(isSocket(stale_)) << c.what << ": --check touched the socket file";
        if (c.exitCode == 0) {
            EXPECT_EQ(check.out, "hxhubd: the check passed: the hub " + c.hub +
                                     " opens and its schema is whole" +
                                     (c.cert.empty() ? "" : tlsFiles) + "\n")
                << c.what;
            EXPECT_EQ(check.err, "") << c.what;
            continue;
        }
        const std::string line = "hxhubd: " + c.said;
        EXPECT_EQ(check.out, "") << c.what;
        EXPECT_TRUE(oneLine(check.err)) << c.what << ": " << check.err;
        EXPECT_EQ(check.err.compare(0, line.size(), line), 0) << c.what << ": " << check.err;

        /* A start makes the same checks first: the same line and code, nothing announced,
         * the stale socket not yet taken over. With TLS files, a TLS listener too. */
        args = {"--hub", c.hub, "--listen", "unix:" + stale_};
        if (!c.cert.empty())
            args.insert(args.end(), {"--listen", "tls://127.0.0.1:0"});
        args.insert(args.end(), files.begin(), files.end());
        const hxtest::Result start = runHxhubd(args);
        EXPECT_EQ(start.exitCode, c.exitCode) << c.what << ": " << start.err;
        EXPECT_EQ(start.err, check.err) << c.what;
        EXPECT_EQ(start.out, "") << c.what << ": nothing may be announced";
        EXPECT_TRUE(isSocket(stale_)) << c.what;
    }
    close(closed);
}

TEST_F(StartCheck, TlsFilesAreCheckedWithoutATlsListenerAndComeThreeTogether)
{
    hxtest::Certificates certificates;
    const hxtest::Certificates::Pair other = certificates.makeServer("other.test");
    const std::string unix = "unix:" + dir_.file("hub.sock");
    /* A key named is a key to use: one that is not the certificate's stops a start that
     * listens on a Unix socket only. */
    const hxtest::Result r =
        runHxhubd({"--hub", hub_, "--listen", unix, "--cert", certificates.server().certificate,
                   "--key", other.key, "--client-ca", certificates.ca()});
    EXPECT_EQ(r.exitCode, 78) << r.err;
    const std::string line = "hxhubd: the key " + other.key + " is not the certificate's: ";
    EXPECT_EQ(r.err.compare(0, line.size(), line), 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(hxtest::fileExists(dir_.file("hub.sock")));

    const std::string usageEnd = usageErrorEnd();
    for (const bool check : {true, false}) {
        std::vector<std::string> args = {"--hub", hub_,    "--listen",
                                         unix,    "--key", certificates.server().key};
        if (check)
            args.push_back("--check");
        const hxtest::Result partial = runHxhubd(args);
        EXPECT_EQ(partial.exitCode, 64) << partial.err;
        EXPECT_EQ(partial.err,
                  "hxhubd: --cert, --key and --client-ca are given together or not at all\n" +
                      usageEnd);
        EXPECT_EQ(partial.out, "");
    }
}

TEST_F(StartCheck, ABadCommandLineIsAUsageErrorAlsoUnderCheck)
{
    const std::string usageEnd = usageErrorEnd();
    const struct {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{"--check"}, "no hub given (--hub HUB)"},
        {{"--check", "--hub", hub_, "--listen", "ftp://x"},
         "'ftp://x' is neither unix:PATH nor tls://ADDRESS:PORT"},
        {{"--check", "--hub", hub_, "--listen", "tls://127.0.0.1:0"},
         "a tls:// address needs --cert, --key and --client-ca"},
    };
    for (const auto &c : cases) {
        const hxtest::Result r = runHxhubd(c.args);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.exitCode, 64) << what << ": " << r.err;
        EXPECT_EQ(r.err, "hxhubd: " + c.why + "\n" + usageEnd) << what;
        EXPECT_EQ(r.out, "") << what;
    }
}

TEST_F(StartCheck, ACheckBesideARunningServerBindsNothing)
{
    hxtest::Certificates certificates;
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(hub_, true, &certificates));
    ASSERT_NE(daemon.tlsLocation(), "");
    /* Its own addresses: binding either would fail, and probing the socket file would find
     * it live. */
    const hxtest::Result r = runHxhubd(
        {"--check", "--hub", hub_, "--listen", daemon.unixLocation(), "--listen",
         "tls://" + daemon.tlsLocation().substr(8), "--cert", certificates.server().certificate,
         "--key", certificates.server().key, "--client-ca", certificates.ca()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(isSocket(daemon.socketPath()));
    const hxtest::Result listed = hubservice::listOn(daemon.unixLocation());
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(daemon.stop(), 0);
}

TEST_F(StartCheck, AFileItsUserCannotReadIsNoInput)
{
    hxtest::Certificates certificates;
    const std::string cert = dir_.file("server.pem"), key = dir_.file("unreadable.key");
    hxtest::writeFile(cert, hxtest::readFile(certificates.server().certificate));
    hxtest::writeFile(key, hxtest::readFile(certificates.server().key));
    ASSERT_EQ(chmod(cert.c_str(), 0644), 0) << std::strerror(errno);
    ASSERT_EQ(chmod(key.c_str(), 0), 0) << std::strerror(errno);
    /* As root every file is readable: the check then runs as nobody, who may read the
     * certificate (and the directories on the way) but not the key. */
    std::vector<std::string> as;
    if (geteuid() == 0) {
        as = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0) << std::strerror(errno);
        const hxtest::Result runs =
            hxtest::runWords({as[0], as[1], as[2], as[3], hxtest::hxhubdPath(), "--help"});
        if (runs.exitCode != 0)
            GTEST_SKIP() << "running as root, and hxhubd cannot be run as nobody here (setpriv: "
                         << runs.err << "): an unreadable file cannot be made";
    }
    for (const bool check : {true, false}) {
        std::vector<std::string> words = as;
        words.insert(words.end(),
                     {hxtest::hxhubdPath(), "--hub", hub_, "--listen", "unix:" + stale_, "--cert",
                      cert, "--key", key, "--client-ca", certificates.ca()});
        if (check)
            words.push_back("--check");
        const hxtest::Result r = hxtest::runWords(words);
        EXPECT_EQ(r.exitCode, 66) << r.err;
        EXPECT_EQ(r.err, "hxhubd: the key " + key + " cannot be read: Permission denied\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(isSocket(stale_));
    }
}

TEST_F(StartCheck, SighupIsLoggedAndTheServerServesOn)
{
    hxtest::HubDaemon daemon{hxtest::HubDaemon::Options(hub_)};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(kill(daemon.pid(), SIGHUP), 0) << std::strerror(errno);
        const hxtest::Result r = hubservice::listOn(daemon.unixLocation());
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_TRUE(logShows(daemon, "hxhubd: SIGHUP ignored: the log is standard error, there is "
                                 "no log file to reopen\n"))
        << daemon.log();
    EXPECT_EQ(daemon.stop(), 0) << daemon.log();
    EXPECT_FALSE(hxtest::fileExists(daemon.socketPath()));
}

TEST_F(StartCheck, TheSocketFileGoesOnEachStopAndOneLeftByAKilledServerIsTakenOver)
{
    hxtest::HubDaemon daemon{hxtest::HubDaemon::Options(hub_)};
    const std::string path = daemon.socketPath();
    ASSERT_EQ(kill(daemon.pid(), SIGINT), 0) << std::strerror(errno);
    EXPECT_TRUE(logShows(daemon, "hxhubd: stopping on Interrupt\n")) << daemon.log();
    EXPECT_EQ(daemon.stop(), 0);
    EXPECT_FALSE(hxtest::fileExists(path));

    daemon.restart();
    daemon.kill();
    ASSERT_TRUE(isSocket(path)) << "a killed server leaves its socket file";
    daemon.restart();
    const hxtest::Result r = hubservice::listOn(daemon.unixLocation());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(daemon.stop(), 0);
    EXPECT_FALSE(hxtest::fileExists(path));
}

TEST_F(StartCheck, AStoppingServerLeavesTheSocketFileOfTheServerAfterIt)
{
    hxtest::HubDaemon first{hxtest::HubDaemon::Options(hub_)};
    const std::string path = first.socketPath();
    /* Its file removed by hand, a second server makes its own at the same path. */
    ASSERT_EQ(unlink(path.c_str()), 0) << std::strerror(errno);
    hxtest::HubDaemon second(
        hxtest::HubDaemon::Options(hub_, false, nullptr, nullptr, {"--listen", "unix:" + path}));
    EXPECT_EQ(first.stop(), 0);
    ASSERT_TRUE(isSocket(path)) << "the first server removed the second's socket file";
    const hxtest::Result r = hubservice::listOn(second.unixLocation());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(second.stop(), 0);
    EXPECT_FALSE(hxtest::fileExists(path));
}

} // namespace
