// hxcli's settings of a served hub as the network client gets them, against a running hxhubd:
// a bad value in the environment is named once for each client made and its default used,
// an option beats the environment, an option's bad value is a usage error.

#include "tests/hubservice/hubservice_support.h"

#include <gtest/gtest.h>

namespace
{

// The options under test go in ahead of the command word, so they stand among hxcli's own options
// and not after listsystems. The fixed --output csv makes the output comparable from run to run.
hxtest::Result listWith(const std::string &location, std::vector<std::string> options,
                        const hxtest::Environment &env)
{
    std::vector<std::string> args = {"--hub", location};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--output", "csv", "listsystems"});
    return hxtest::hxcli(args, env);
}

// Each test gets its own generated hub, a daemon serving it and the listing that hub gives with no
// setting under test. Successful runs are held against that listing, so a bad setting may add to
// stderr but must not change the result.
class ServedSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hub file is made first because the daemon is started on it. The plain listing must
        // then succeed with nothing on stderr, or a warning compared later could have come from
        // the surroundings.
        hubservice::makeGeneratedHub(dir_.file("hub.db"), 3);
        daemon_ =
            std::make_unique<hxtest::HubDaemon>(hxtest::HubDaemon::Options(dir_.file("hub.db")));
        const hxtest::Result plain = hubservice::listOn(daemon_->unixLocation());
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        ASSERT_EQ(plain.err, "");
        listing_ = plain.out;
        // An empty reference would let a run that lists nothing pass the comparisons with
        // listing_.
        ASSERT_NE(listing_, "");
    }

    // Declared before daemon_ and so destroyed after it: the directory object outlives the daemon
    // that serves a file in it.
    hxtest::ScratchDir dir_;
    std::unique_ptr<hxtest::HubDaemon> daemon_;
    std::string listing_;
};

TEST_F(ServedSettings, ABadTimeoutInTheEnvironmentIsNamedAndItsDefaultUsed)
{
    const std::string warnConnect =
        "hub: HX_HUB_CONNECT_TIMEOUT 'x' is not a number of seconds; using 10\n";
    // err is the whole of stderr, so an extra or repeated warning fails too. The value 0 is
    // refused although it is a number, and 5s is refused for its trailing letter.
    const struct {
        const char *what;
        hxtest::Environment env;
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {"a connect timeout that is no number", {{"HX_HUB_CONNECT_TIMEOUT", "x"}}, {}, warnConnect},
        {"a request timeout of zero",
         {{"HX_HUB_TIMEOUT", "0"}},
         {},
         "hub: HX_HUB_TIMEOUT '0' is not a number of seconds; using 300\n"},
        {"both bad, each named",
         {{"HX_HUB_CONNECT_TIMEOUT", "x"}, {"HX_HUB_TIMEOUT", "5s"}},
         {},
         warnConnect + "hub: HX_HUB_TIMEOUT '5s' is not a number of seconds; using 300\n"},
        {"set but empty is not set", {{"HX_HUB_CONNECT_TIMEOUT", ""}}, {}, ""},
        {"the option beats the bad variable",
         {{"HX_HUB_TIMEOUT", "x"}},
         {"--hub-timeout", "30"},
         ""},
        {"the option of the other timeout leaves the bad one named",
         {{"HX_HUB_CONNECT_TIMEOUT", "x"}},
         {"--hub-timeout=30"},
         warnConnect},
    };
    for (const auto &c : cases) {
        const hxtest::Result r = listWith(daemon_->unixLocation(), c.options, c.env);
        EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, listing_) << c.what;
    }
}

TEST_F(ServedSettings, EachServerOfAListHasItsClientAndItsWarning)
{
    /* The first server is not there: the list's client makes the second's client too. */
    const std::string location =
        "unix:" + dir_.file("missing.sock") + "," + daemon_->unixLocation();
    // Both clients read the same bad variable, which gives two equal warnings. As stderr is
    // compared whole, a single warning would fail, and so would any message about the missing
    // socket.
    const hxtest::Result r = listWith(location, {}, {{"HX_HUB_CONNECT_TIMEOUT", "x"}});
    const std::string warn =
        "hub: HX_HUB_CONNECT_TIMEOUT 'x' is not a number of seconds; using 10\n";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, warn + warn);
    EXPECT_EQ(r.out, listing_);
}

TEST_F(ServedSettings, AnOptionsBadValueIsAUsageErrorBeforeAnyClient)
{
    const struct {
        std::vector<std::string> options;
        const char *err;
    } cases[] = {
        {{"--hub-connect-timeout", "x"},
         "hxcli: option --hub-connect-timeout needs a number of seconds, not 'x'\n"
         "Try 'hxcli --help' for more information.\n"},
        {{"--hub-timeout=0"},
         "hxcli: option --hub-timeout needs a number of seconds, not '0'\n"
         "Try 'hxcli --help' for more information.\n"},
        {{"--tls-ca="},
         "hxcli: option --tls-ca needs a non-empty value\n"
         "Try 'hxcli --help' for more information.\n"},
    };
    for (const auto &c : cases) {
        /* The environment's bad value is never read: no client is made. */
        const hxtest::Result r =
            listWith(daemon_->unixLocation(), c.options, {{"HX_HUB_CONNECT_TIMEOUT", "x"}});
        // 64 is EX_USAGE of sysexits.h. A client made before the options were checked would show
        // here as an HX_HUB_CONNECT_TIMEOUT warning in front of the usage error.
        EXPECT_EQ(r.exitCode, 64) << c.options[0];
        EXPECT_EQ(r.err, c.err) << c.options[0];
        EXPECT_EQ(r.out, "") << c.options[0];
    }
}

} // namespace
