/* How hxhubd starts, or refuses to: its command line, its TLS files and suites, the Unix
 * socket's path and the sockets systemd hands over. Each refusal is one line on standard
 * error with its exit status, and nothing is announced as listening. */
#include "tests/hubservice/hubservice_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

/* A socket of `type` (and `family`), bound to `path` (AF_UNIX) or to 127.0.0.1:0, listening
 * when `listening`; closed by the test. */
int boundSocket(int family, int type, bool listening, const std::string &path = "")
{
    const int fd = socket(family, type | SOCK_CLOEXEC, 0);
    int rc = -1;
    if (family == AF_UNIX) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        rc = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    EXPECT_EQ(rc, 0) << std::strerror(errno);
    if (listening) {
        EXPECT_EQ(listen(fd, 16), 0) << std::strerror(errno);
    }
    return fd;
}

class Setup : public ::testing::Test
{
protected:
    void SetUp() override { hubservice::makeGeneratedHub(hub_, 3); }

    hxtest::ScratchDir dir_;
    const std::string hub_ = dir_.file("hub.db");
    const std::string socket_ = dir_.file("hub.sock");
};

TEST_F(Setup, EveryMistakeOnTheCommandLineIsOneLineAndAPointerToTheUsage)
{
    const hxtest::Result help = runHxhubd({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    ASSERT_EQ(help.out.compare(0, 14, "Usage: hxhubd "), 0) << help.out;
    EXPECT_EQ(help.err, "");

    const std::string unix = "unix:" + socket_;
    const struct {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{}, "no hub given (--hub HUB)"},
        {{"--hub"}, "option --hub needs a value"},
        {{"--hub", hub_, "--listen"}, "option --listen needs a value"},
        {{"--hub", hub_, "--frobnicate", "1"}, "unknown option '--frobnicate'"},
        {{"--hub", hub_, "--max-connections", "0"},
         "the value '0' of --max-connections is not usable"},
        {{"--hub", hub_, "--max-body", "-1"}, "the value '-1' of --max-body is not usable"},
        {{"--hub", hub_, "--max-header", "12x"}, "the value '12x' of --max-header is not usable"},
        {{"--hub", hub_, "--max-peer-connections", ""},
         "the value '' of --max-peer-connections is not usable"},
        {{"--hub", hub_, "--max-handshakes", "99999999999"},
         "the value '99999999999' of --max-handshakes is not usable"},
        {{"--hub", hub_, "--max-peer-handshakes", "0"},
         "the value '0' of --max-peer-handshakes is not usable"},
        {{"--hub", hub_, "--reserved-connections", "-3"},
         "the value '-3' of --reserved-connections is not usable"},
        {{"--hub", hub_, "--drain-bytes", "1.5"}, "the value '1.5' of --drain-bytes is not usable"},
        {{"--hub", hub_, "--idle-timeout", "0"}, "the value '0' of --idle-timeout is not usable"},
        {{"--hub", hub_, "--read-timeout", "abc"},
         "the value 'abc' of --read-timeout is not usable"},
        {{"--hub", hub_, "--write-timeout", "-1"},
         "the value '-1' of --write-timeout is not usable"},
        {{"--hub", hub_, "--handshake-timeout", "nan"},
         "the value 'nan' of --handshake-timeout is not usable"},
        {{"--hub", hub_, "--drain-timeout", "1e9"},
         "the value '1e9' of --drain-timeout is not usable"},
        {{"--hub", hub_, "--reserved-connections", "128"},
         "--reserved-connections must be below --max-connections"},
        {{"--hub", hub_, "--max-connections", "4", "--reserved-connections", "4"},
         "--reserved-connections must be below --max-connections"},
        {{"--hub", hub_}, "no address to listen on (--listen ADDRESS)"},
        {{"--hub", hub_, "--listen", "ftp://x"},
         "'ftp://x' is neither unix:PATH nor tls://ADDRESS:PORT"},
        {{"--hub", hub_, "--listen", "tls://127.0.0.1"}, "'tls://127.0.0.1' has no ADDRESS:PORT"},
        {{"--hub", hub_, "--listen", "tls://:7443"}, "'tls://:7443' has no ADDRESS:PORT"},
        {{"--hub", hub_, "--listen", "tls://127.0.0.1:99999"},
         "the port of 'tls://127.0.0.1:99999' is not a number up to 65535"},
        {{"--hub", hub_, "--listen", "tls://127.0.0.1:https"},
         "the port of 'tls://127.0.0.1:https' is not a number up to 65535"},
        {{"--hub", hub_, "--listen", "unix:"},
         "the socket path of 'unix:' is empty or longer than the system allows"},
        {{"--hub", hub_, "--listen", "unix:/" + std::string(200, 'd')},
         "the socket path of 'unix:/" + std::string(200, 'd') +
             "' is empty or longer than the system allows"},
        {{"--hub", hub_, "--listen", unix, "--listen", "tls://127.0.0.1:0"},
         "a tls:// address needs --cert, --key and --client-ca"},
    };
    for (const auto &c : cases) {
        const hxtest::Result r = runHxhubd(c.args);
        const std::string what = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.exitCode, 64) << what << ": " << r.err;
        EXPECT_EQ(r.err, "hxhubd: " + c.why + "\nTry 'hxhubd --help' for more information.\n")
            << what;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_FALSE(hxtest::fileExists(socket_)) << what;
    }
    /* A hub that cannot be opened is told before anything listens. */
    const hxtest::Result missing = runHxhubd({"--hub", dir_.file("missing.db"), "--listen", unix});
    EXPECT_EQ(missing.exitCode, 69) << missing.err;
    EXPECT_TRUE(oneLine(missing.err)) << missing.err;
    EXPECT_EQ(missing.err.compare(0, 16, "hxhubd: the hub "), 0) << missing.err;
    EXPECT_EQ(missing.out, "");
}

TEST_F(Setup, TlsThatCannotBeSetUpIsToldBeforeAnythingListens)
{
    hxtest::Certificates certificates;
    const hxtest::Certificates::Pair other = certificates.makeServer("other.test");
    const std::string garbage = dir_.file("garbage.pem"), empty = dir_.file("empty.pem"),
                      missing = dir_.file("missing.pem");
    hxtest::writeFile(garbage, "-----BEGIN CERTIFICATE-----\nnot base64 at all\n");
    hxtest::writeFile(empty, "");
    const std::string cert = certificates.server().certificate, key = certificates.server().key,
                      ca = certificates.ca();
    const struct {
        const char *what;
        std::string cert, key, ca;
        std::vector<std::string> extra;
        std::string said; /* how the one line begins, after "hxhubd: " */
        int exitCode;     /* 66 a file missing or unreadable, 78 one there but unusable */
    } cases[] = {
        {"no certificate",
         missing,
         key,
         ca,
         {},
         "the certificate " + missing + " cannot be read: No such file or directory",
         66},
        {"a directory for a certificate",
         dir_.path(),
         key,
         ca,
         {},
         "the certificate " + dir_.path() + " cannot be read: Is a directory",
         66},
        {"a certificate that is none",
         garbage,
         key,
         ca,
         {},
         "the certificate " + garbage + " cannot be used: ",
         78},
        {"a key that is none",
         cert,
         garbage,
         ca,
         {},
         "the key " + garbage + " cannot be used: ",
         78},
        {"the key of another certificate",
         cert,
         other.key,
         ca,
         {},
         "the key " + other.key + " is not the certificate's: ",
         78},
        {"no client CA",
         cert,
         key,
         missing,
         {},
         "the client CA " + missing + " cannot be read: No such file or directory",
         66},
        {"an empty client CA",
         cert,
         key,
         empty,
         {},
         "the client CA " + empty + " cannot be read: it is empty",
         78},
        {"a client CA that is none",
         cert,
         key,
         garbage,
         {},
         "the client CA " + garbage + " holds no CA certificate: ",
         78},
        {"TLS 1.2 ciphers that name none",
         cert,
         key,
         ca,
         {"--ciphers", "NO-SUCH-CIPHER"},
         "the TLS 1.2 ciphers 'NO-SUCH-CIPHER' name none this OpenSSL offers: ",
         78},
        {"TLS 1.3 suites that are none",
         cert,
         key,
         ca,
         {"--ciphersuites", "TLS_NO_SUCH_SUITE"},
         "the TLS 1.3 suites 'TLS_NO_SUCH_SUITE' are not a list of suites this OpenSSL offers: ",
         78},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"--hub",       hub_,
                                         "--listen",    "unix:" + socket_,
                                         "--listen",    "tls://127.0.0.1:0",
                                         "--cert",      c.cert,
                                         "--key",       c.key,
                                         "--client-ca", c.ca};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const hxtest::Result r = runHxhubd(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what << ": nothing may be announced";
        EXPECT_TRUE(oneLine(r.err)) << c.what << ": " << r.err;
        const std::string line = "hxhubd: " + c.said;
        EXPECT_EQ(r.err.compare(0, line.size(), line), 0) << c.what << ": " << r.err;
        EXPECT_FALSE(hxtest::fileExists(socket_)) << c.what;
    }
}

TEST_F(Setup, TheSocketPathIsTakenOnlyFromAServerThatIsGone)
{
    /* A file that is not a socket is left alone. */
    hxtest::writeFile(socket_, "mine");
    hxtest::Result r = runHxhubd({"--hub", hub_, "--listen", "unix:" + socket_});
    EXPECT_EQ(r.exitCode, 70) << r.err;
    EXPECT_EQ(r.err, "hxhubd: " + socket_ + " exists and is not a socket\n");
    EXPECT_EQ(hxtest::readFile(socket_), "mine");
    ASSERT_EQ(unlink(socket_.c_str()), 0);

    /* A socket left by a server that is gone is taken over. */
    close(boundSocket(AF_UNIX, SOCK_STREAM, false, socket_));
    hxtest::HubDaemon daemon(
        hxtest::HubDaemon::Options(hub_, false, nullptr, nullptr, {"--listen", "unix:" + socket_}));
    ASSERT_EQ(daemon.unixLocation(), "unix:" + socket_);
    EXPECT_EQ(hubservice::listOn(daemon.unixLocation()).exitCode, 0);

    /* One that a server answers on is refused, and that server goes on. */
    r = runHxhubd({"--hub", hub_, "--listen", "unix:" + socket_});
    EXPECT_EQ(r.exitCode, 70) << r.err;
    EXPECT_EQ(r.err, "hxhubd: a server answers on " + socket_ + " already\n");
    EXPECT_EQ(r.out, "");
    const hxtest::Result listed = hubservice::listOn(daemon.unixLocation());
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(daemon.stop(), 0);
    EXPECT_FALSE(hxtest::fileExists(socket_));
}

TEST_F(Setup, SocketsHandedOverAreServedAndOthersRefused)
{
    hxtest::Certificates certificates;
    const int unixListener = boundSocket(AF_UNIX, SOCK_STREAM, true, socket_);
    const int tcpListener = boundSocket(AF_INET, SOCK_STREAM, true);
    {
        hxtest::HubDaemon::Options options(hub_, false, nullptr, nullptr,
                                           {"--cert", certificates.server().certificate, "--key",
                                            certificates.server().key, "--client-ca",
                                            certificates.ca()});
        options.handOver = {unixListener, tcpListener};
        hxtest::HubDaemon daemon(options);
        ASSERT_EQ(daemon.unixLocation(), "unix:" + socket_);
        ASSERT_NE(daemon.tlsLocation(), "");
        EXPECT_EQ(hubservice::listOn(daemon.unixLocation()).exitCode, 0);
        const hxtest::Result r =
            hubservice::listOn(daemon.tlsLocation(), certificates.environment());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(daemon.stop(), 0);
    }
    /* The socket file is the one who made it's to remove. */
    EXPECT_TRUE(hxtest::fileExists(socket_));
    close(unixListener);
    close(tcpListener);

    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const int datagram = boundSocket(AF_INET, SOCK_DGRAM, false);
    const int quiet = boundSocket(AF_INET, SOCK_STREAM, false);
    const struct {
        const char *what;
        int fd;
        hxtest::Environment env;
        int exitCode;
        std::string said;
    } cases[] = {
        {"a pipe",
         pipeEnds[0],
         {},
         70,
         "the descriptor handed over (3) is not a socket: Socket operation on non-socket"},
        {"a datagram socket",
         datagram,
         {},
         70,
         "the socket handed over (3) is not a stream socket"},
        {"a socket that does not listen",
         quiet,
         {},
         70,
         "the socket handed over (3) is not listening"},
        {"LISTEN_FDS that is no number",
         quiet,
         {{"LISTEN_FDS", "two"}},
         70,
         "LISTEN_FDS='two' is not a number of sockets handed over"},
        {"LISTEN_FDS past what a process holds",
         quiet,
         {{"LISTEN_FDS", "100000"}},
         70,
         "LISTEN_FDS='100000' is not a number of sockets handed over"},
    };
    for (const auto &c : cases) {
        const hxtest::Result r = runHxhubd({"--hub", hub_}, c.env, {c.fd});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, "hxhubd: " + c.said + "\n") << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
    /* Descriptors handed to another process are not this one's. */
    const hxtest::Result other =
        runHxhubd({"--hub", hub_}, {{"LISTEN_PID", "1"}, {"LISTEN_FDS", "1"}});
    EXPECT_EQ(other.exitCode, 64) << other.err;
    const std::string noAddress = "hxhubd: no address to listen on (--listen ADDRESS)\n";
    EXPECT_EQ(other.err.compare(0, noAddress.size(), noAddress), 0) << other.err;
    for (int fd : {pipeEnds[0], pipeEnds[1], datagram, quiet})
        close(fd);
}

} // namespace
