/* The TLS listener: who may connect (a client certificate of the hub's CA, in date, for a
 * server whose certificate matches its name) and who may ask (the certificate's user in
 * AUTHUSERS). */
#include "tests/hubservice/hubservice_peers.h"
#include "tests/hubservice/hubservice_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include <openssl/ssl.h>

namespace
{

using hubservice::k014E;
using hxtest::Certificates;

// The hub's own refusal text. The tests expect it at the start of standard error: one compares the
// whole output, with the client's line after it, and another only this beginning. The final
// newline is part of the text, so what follows starts on a line of its own.
const char k001E[] = "001E: You are not authorised to use this hub. Ask its administrator "
                     "to add your user name to the hub's authorised users.\n";

// GoogleTest makes a new fixture for each test, so a test has its own directory, hub file and
// certificates, and no log or user carries over to the next one.
class Tls : public ::testing::Test
{
protected:
    // The listing test looks for node0000002 in this hub, so a change to the count or to the
    // generated names has to be carried over to the expected row.
    void SetUp() override { hubservice::makeGeneratedHub(hub_, 3); }

    hxtest::ScratchDir dir_;
    // Members are initialised in the order they are declared, and this initialiser calls
    // dir_.file(), so dir_ must stay above hub_.
    const std::string hub_ = dir_.file("hub.db");
    Certificates certificates_;
};

// The accepted case that the refusals below are measured against: the same kind of daemon and the
// fixture's default client certificate, with exit code 0 and nothing on standard error.
TEST_F(Tls, ACertificateOfTheHubsCaForAnAuthorisedUserLists)
{
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(hub_, false, &certificates_));
    const hxtest::Result r = hubservice::listOn(daemon.tlsLocation(), certificates_.environment());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("node0000002,WV,06.30.01,Y\n"), std::string::npos) << r.out;
    // The log must show the name of the account running the test, which is the user of the default
    // certificate. The spaces on both sides keep a longer name that ends the same way from
    // matching.
    EXPECT_NE(daemon.log().find(" " + hxtest::currentUser() + " POST /v1/query 200 0 "),
              std::string::npos)
        << daemon.log();
}

// Five ways for a connection to fail before any request is answered. In the first three the hub
// turns the client away; in the last two the client turns the server away. All must give the same
// exit code and the same form of message.
TEST_F(Tls, ConnectionsThatAreRefusedReportTheHubUnreachable)
{
    // Signed by another CA but carrying the authorised user's name, so only the issuer can be the
    // reason for the refusal. The same certificate serves again in the last case, as a trusted CA
    // that did not issue the hub's certificate.
    const Certificates::Pair otherCa = certificates_.makeClient(hxtest::currentUser(), true);
    // The name and the CA are right here, and only the dates are wrong.
    const Certificates::Pair expired = certificates_.makeClient(hxtest::currentUser(), false, true);
    const Certificates::Pair elsewhere = certificates_.makeServer("hub.elsewhere.test");
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(hub_, false, &certificates_));
    // A second daemon on the same hub file that differs only in the server certificate it shows,
    // so the name mismatch is the only thing that can make the client give up.
    hxtest::HubDaemon misnamed(hxtest::HubDaemon::Options(hub_, false, &certificates_, &elsewhere));

    struct Case {
        const char *what;
        std::string location;
        hxtest::Environment env;
        const char *said; /* in the one line on standard error */
    };
    // A case leaves out or swaps one thing at a time. The first sets only HX_TLS_CA, so the client
    // can check the hub but has no certificate to show; the last gives a good certificate and key
    // but trusts the wrong CA.
    const Case cases[] = {
        {"no client certificate",
         daemon.tlsLocation(),
         {{"HX_TLS_CA", certificates_.ca()}},
         "the hub refused the TLS connection"},
        {"a certificate of another CA", daemon.tlsLocation(), certificates_.environment(otherCa),
         "the hub refused the TLS connection"},
        {"an expired certificate", daemon.tlsLocation(), certificates_.environment(expired),
         "the hub refused the TLS connection"},
        {"a server certificate for another name", misnamed.tlsLocation(),
         certificates_.environment(), "the server's certificate does not match its name"},
        {"a server of a CA not trusted",
         daemon.tlsLocation(),
         {{"HX_TLS_CERT", certificates_.client().certificate},
          {"HX_TLS_KEY", certificates_.client().key},
          {"HX_TLS_CA", otherCa.certificate}},
         "certificate not trusted"},
    };
    for (const Case &c : cases) {
        const hxtest::Result r = hubservice::listOn(c.location, c.env);
        // 69 stands for a hub that could not be reached. The tests of authorisation expect 2, so
        // the code tells a failed connection from a refused user.
        EXPECT_EQ(r.exitCode, 69) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        const std::string line =
            "hxcli: the hub " + c.location + " cannot be reached: " + std::string(c.said);
        // Only the beginning is compared, since further detail may follow the reason. When the
        // output is shorter than the expected text, compare() gives a nonzero result and the check
        // fails.
        EXPECT_EQ(r.err.compare(0, line.size(), line), 0) << c.what << ": " << r.err;
        // The first line feed must also be the last character, which makes the output exactly one
        // line. For empty output both sides would be npos and agree; the check of the beginning is
        // what fails then.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": one line: " << r.err;
    }
    EXPECT_NE(daemon.log().find("refused 127.0.0.1:"), std::string::npos) << daemon.log();
    EXPECT_EQ(daemon.stop(), 0);
}

// The certificate is from the hub's CA and in date, so the handshake succeeds and the refusal
// comes from the authorisation step. Hence exit code 2 and not 69.
TEST_F(Tls, ACertificateForAUserNotInAuthusersIsNotAuthorised)
{
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(hub_, false, &certificates_));
    const Certificates::Pair stranger = certificates_.makeClient("stranger");
    const hxtest::Result r =
        hubservice::listOn(daemon.tlsLocation(), certificates_.environment(stranger));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, "");
    // The whole of standard error is compared: first the hub's message, then the client's line
    // with the rejected name and the location it asked.
    EXPECT_EQ(r.err, std::string(k001E) +
                         "hxcli: the client certificate's name [stranger] is not "
                         "authorised on hub [" +
                         daemon.tlsLocation() + "]\n");
    EXPECT_NE(daemon.log().find("127.0.0.1"), std::string::npos);
    // The entry carries the name from the certificate, and the path is the authorisation request,
    // not the query that the accepted listing logs.
    EXPECT_NE(daemon.log().find(" stranger POST /v1/authorize 403 8 "), std::string::npos)
        << daemon.log();
}

/* openssl s_client with `options` against `port`, with the test's client certificate: true
 * when the handshake was made; `said` gets what it printed. */
bool handshakes(const Certificates &certificates, int port, const std::vector<std::string> &options,
                std::string &said)
{
    // -verify_return_error makes s_client stop when the server's certificate fails verification;
    // without it the handshake would go on and count as made. -brief prints the short summary that
    // holds both the text searched for below and the agreed suite.
    std::vector<std::string> words = {"openssl",
                                      "s_client",
                                      "-connect",
                                      "127.0.0.1:" + std::to_string(port),
                                      "-cert",
                                      certificates.client().certificate,
                                      "-key",
                                      certificates.client().key,
                                      "-CAfile",
                                      certificates.ca(),
                                      "-verify_return_error",
                                      "-brief"};
    words.insert(words.end(), options.begin(), options.end());
    const hxtest::Result r = hxtest::runWords(words);
    // Both streams are joined, so the searches do not depend on which one s_client uses for its
    // summary.
    said = r.out + r.err;
    return r.exitCode == 0 && said.find("CONNECTION ESTABLISHED") != std::string::npos;
}

// Each case lets the client offer a narrow choice and checks whether the hub agrees. The CBC suite
// ECDHE-ECDSA-AES128-SHA256 appears twice: refused by the daemon with default settings and
// accepted by the one started with --ciphers, which shows that the setting replaces the default
// list and does not merely narrow it.
TEST_F(Tls, OnlyForwardSecretAeadSuitesAreOffered)
{
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(hub_, false, &certificates_));
    /* The same suites, and what the settings make of them. */
    hxtest::HubDaemon chosen(hxtest::HubDaemon::Options(
        hub_, false, &certificates_, nullptr,
        {"--ciphers", "ECDHE-ECDSA-AES128-SHA256", "--ciphersuites", "TLS_AES_256_GCM_SHA384"}));
    const int port = hubservice::portOf(daemon.tlsLocation()),
              chosenPort = hubservice::portOf(chosen.tlsLocation());
    // The plain TLS 1.3 case names no suite, so the client offers its own default list and the
    // expected value is what both sides settle on. In OpenSSL -cipher governs TLS 1.2 and
    // -ciphersuites TLS 1.3, so each case uses the option that fits its version.
    const struct {
        const char *what;
        int port;
        std::vector<std::string> options;
        const char *suite; /* the one agreed, or null when refused */
    } cases[] = {
        {"TLS 1.2, AES-128-GCM",
         port,
         {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"},
         "ECDHE-ECDSA-AES128-GCM-SHA256"},
        {"TLS 1.2, AES-256-GCM",
         port,
         {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-GCM-SHA384"},
         "ECDHE-ECDSA-AES256-GCM-SHA384"},
        {"TLS 1.2, ChaCha20-Poly1305",
         port,
         {"-tls1_2", "-cipher", "ECDHE-ECDSA-CHACHA20-POLY1305"},
         "ECDHE-ECDSA-CHACHA20-POLY1305"},
        {"TLS 1.3", port, {"-tls1_3"}, "TLS_AES_256_GCM_SHA384"},
        {"TLS 1.3, ChaCha20-Poly1305",
         port,
         {"-tls1_3", "-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"},
         "TLS_CHACHA20_POLY1305_SHA256"},
        {"TLS 1.2, CBC with SHA-256",
         port,
         {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA256"},
         nullptr},
        {"TLS 1.2, CBC with SHA-1",
         port,
         {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-SHA"},
         nullptr},
        {"TLS 1.2, CBC of every kind",
         port,
         {"-tls1_2", "-cipher", "ECDHE:-AESGCM:-CHACHA20"},
         nullptr},
        {"TLS 1.2, no forward secrecy", port, {"-tls1_2", "-cipher", "AES128-GCM-SHA256"}, nullptr},
        {"the suite the setting names",
         chosenPort,
         {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA256"},
         "ECDHE-ECDSA-AES128-SHA256"},
        {"a suite the setting leaves out",
         chosenPort,
         {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"},
         nullptr},
        {"the TLS 1.3 suite the setting names",
         chosenPort,
         {"-tls1_3", "-ciphersuites", "TLS_AES_256_GCM_SHA384"},
         "TLS_AES_256_GCM_SHA384"},
        {"a TLS 1.3 suite the setting leaves out",
         chosenPort,
         {"-tls1_3", "-ciphersuites", "TLS_AES_128_GCM_SHA256"},
         nullptr},
    };
    for (const auto &c : cases) {
        std::string said;
        const bool made = handshakes(certificates_, c.port, c.options, said);
        // A null suite means the handshake must fail. For "TLS 1.2, CBC with SHA-1" suite is null,
        // so made has to be false.
        EXPECT_EQ(made, c.suite != nullptr) << c.what << ": " << said;
        // The check above does not end the test, so made can still be true here with a null suite,
        // and building a std::string from null is undefined.
        if (made && c.suite != nullptr) {
            EXPECT_NE(said.find("Ciphersuite: " + std::string(c.suite) + "\n"), std::string::npos)
                << c.what << ": " << said;
        }
    }
    EXPECT_NE(daemon.log().find("refused 127.0.0.1:"), std::string::npos) << daemon.log();
}

// These certificates come from the hub's CA and pass the handshake, but no single usable name can
// be read from them. The client gets the general refusal, and the exact reason is looked for in
// the hub's log.
TEST_F(Tls, ACertificateThatNamesNoUserIsNotAuthorisedAndTheLogSaysWhy)
{
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(hub_, false, &certificates_));
    // The last three subjects begin with the name of an authorised user. A hub that took the first
    // common name, or cut the name at the control character, would let them in, and the expected
    // exit code would not come.
    const struct {
        const char *what;
        std::string subject;
        const char *why;
    } cases[] = {
        {"no common name", "/O=hx test", "the client certificate's subject has no common name"},
        {"an empty subject", "", "the client certificate's subject has no common name"},
        {"two common names", "/CN=" + hxtest::currentUser() + "/CN=other",
         "the client certificate's subject has more than one common name"},
        {"a control character", "/CN=" + hxtest::currentUser() + "\x01",
         "the client certificate's common name holds a control character"},
        {"a line feed", "/CN=" + hxtest::currentUser() + "\nroot",
         "the client certificate's common name holds a control character"},
    };
    for (const auto &c : cases) {
        const Certificates::Pair pair = certificates_.makeClientWithSubject(c.subject);
        const hxtest::Result r =
            hubservice::listOn(daemon.tlsLocation(), certificates_.environment(pair));
        EXPECT_EQ(r.exitCode, 2) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err.compare(0, std::strlen(k001E), k001E), 0) << c.what << ": " << r.err;
        EXPECT_NE(daemon.log().find(" has no user: " + std::string(c.why) + "\n"),
                  std::string::npos)
            << c.what << ": " << daemon.log();
    }
    // A dash stands where the user's name would be, as no name was accepted for these requests.
    EXPECT_NE(daemon.log().find(" - POST /v1/authorize 403 8 "), std::string::npos) << daemon.log();
}

TEST_F(Tls, PlacesAreKeptForPeersThatNamedAUser)
{
    // Four places with two reserved leave 4 - 2 = 2 for peers that have not named a user. The two
    // held connections below use up exactly those, so the number of loop rounds depends on these
    // settings.
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(
        hub_, true, &certificates_, nullptr,
        {"--max-connections", "4", "--reserved-connections", "2", "--read-timeout", "30"}));
    const int port = hubservice::portOf(daemon.tlsLocation());
    SSL_CTX *nameless =
        hubservice::clientContext(certificates_, certificates_.makeClientWithSubject("/O=hx"));
    /* Two connections without a user take the places open to them, and hold them. */
    std::vector<std::unique_ptr<hubservice::Connection>> held;
    // The vector keeps the connections open to the end of the test. Were they dropped here, their
    // places could come free and the third connection might be let in.
    for (int i = 0; i < 2; ++i)
        held.push_back(hubservice::Connection::toTls(port, nameless));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits for the second "has no user" entry, so that both connections are counted before the
    // third is tried. The inner search finds the first entry and the outer one starts a character
    // after it; with no entry yet, npos + 1 wraps to 0 and the search starts at the beginning. The
    // deadline keeps a missing entry from hanging the test.
    while (daemon.log().find("has no user", daemon.log().find("has no user") + 1) ==
               std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    /* A third is refused; peers with a user are still served, on both transports. */
    const std::unique_ptr<hubservice::Connection> third =
        hubservice::Connection::toTls(port, nameless);
    const std::string answer = third->exchange("", std::chrono::seconds(10));
    EXPECT_TRUE(third->ended());
    EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
    // The two held connections are still open here, so these listings have to be served from the
    // reserved places. They run one after the other.
    for (const std::string &location : {daemon.unixLocation(), daemon.tlsLocation()}) {
        const hxtest::Result r = hubservice::listOn(location, certificates_.environment());
        EXPECT_EQ(r.exitCode, 0) << location << ": " << r.err;
    }
    EXPECT_NE(daemon.log().find("the places left are kept for those that did"), std::string::npos)
        << daemon.log();
    // An SSL_CTX is reference counted, and an SSL object made from it holds a reference of its
    // own, so this gives up only the test's reference while the connections are still in scope.
    SSL_CTX_free(nameless);
}

} // namespace
