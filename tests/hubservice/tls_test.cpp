/* The TLS listener: who may connect (a client certificate of the hub's CA, in date, for a
 * server whose certificate matches its name) and who may ask (the certificate's user in
 * AUTHUSERS). */
#include "tests/hubservice/hubservice_support.h"

#include <gtest/gtest.h>

namespace
{

using hubservice::k014E;
using hxtest::Certificates;

const char k001E[] = "001E: You are not authorised to use this hub. Ask its administrator "
                     "to add your user name to the hub's authorised users.\n";

// Gives each test a hub of three systems that authorises only the user running the test, and a set
// of certificates. The tests start their own daemons, as each needs other options.
class Tls : public ::testing::Test
{
protected:
    void SetUp() override { hubservice::makeGeneratedHub(hub_, 3); }

    // Must stay ahead of hub_, whose initialiser calls dir_.file(): members are initialised in the
    // order they are declared.
    hxtest::ScratchDir dir_;
    const std::string hub_ = dir_.file("hub.db");
    Certificates certificates_;
};

TEST_F(Tls, ACertificateOfTheHubsCaForAnAuthorisedUserLists)
{
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(hub_, false, &certificates_));
    const hxtest::Result r = hubservice::listOn(daemon.tlsLocation(), certificates_.environment());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The last of the three generated systems, counted from 0. Its version is listed as 06.30.01,
    // from the stored 06.30 and LVL=01.
    EXPECT_NE(r.out.find("node0000002,WV,06.30.01,Y\r\n"), std::string::npos) << r.out;
    EXPECT_NE(daemon.log().find(" " + hxtest::currentUser() + " POST /v1/query 200 0 "),
              std::string::npos)
        << daemon.log();
}

TEST_F(Tls, ConnectionsThatAreRefusedReportTheHubUnreachable)
{
    // The client certificates below carry the authorised user's name, so a refusal can only come
    // from the CA or the dates, not from AUTHUSERS.
    const Certificates::Pair otherCa = certificates_.makeClient(hxtest::currentUser(), true);
    const Certificates::Pair expired = certificates_.makeClient(hxtest::currentUser(), false, true);
    const Certificates::Pair elsewhere = certificates_.makeServer("hub.elsewhere.test");
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(hub_, false, &certificates_));
    // Serves the same hub file, but shows a certificate made out to hub.elsewhere.test.
    hxtest::HubDaemon misnamed(hxtest::HubDaemon::Options(hub_, false, &certificates_, &elsewhere));

    struct Case {
        const char *what;
        std::string location;
        hxtest::Environment env;
        const char *said; /* in the one line on standard error */
    };
    // In the first three cases the hub turns the client away; in the last two the client turns the
    // server away. The last one presents a good client certificate but trusts only the other CA.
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
        // Exit code 8 means unreachable here, as against 2 for a user who connects but is not
        // authorised.
        EXPECT_EQ(r.exitCode, 8) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        // Only the start of the first line is compared, so more detail may follow the reason.
        const std::string line =
            "hxcli: the hub " + c.location + " cannot be reached: " + std::string(c.said);
        EXPECT_EQ(r.err.compare(0, line.size(), line), 0) << c.what << ": " << r.err;
        // Everything after the first newline must be the 014E message exactly, which also shows
        // that the reason took a single line.
        EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), k014E) << c.what << ": " << r.err;
    }
    // The text stops at the colon because the client's port differs from run to run.
    EXPECT_NE(daemon.log().find("refused 127.0.0.1:"), std::string::npos) << daemon.log();
    EXPECT_EQ(daemon.stop(), 0);
}

TEST_F(Tls, ACertificateForAUserNotInAuthusersIsNotAuthorised)
{
    hxtest::HubDaemon daemon(hxtest::HubDaemon::Options(hub_, false, &certificates_));
    // Signed by the hub's own CA, so the TLS connection succeeds and the refusal comes from the
    // hub's list of users.
    const Certificates::Pair stranger = certificates_.makeClient("stranger");
    const hxtest::Result r =
        hubservice::listOn(daemon.tlsLocation(), certificates_.environment(stranger));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, k001E);
    EXPECT_NE(daemon.log().find("127.0.0.1"), std::string::npos);
    // The 403 is given to the authorize request, and the log names the user from the certificate.
    EXPECT_NE(daemon.log().find(" stranger POST /v1/authorize 403 8 "), std::string::npos)
        << daemon.log();
}

} // namespace
