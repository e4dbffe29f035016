/* The hub hxcli runs against, and what it shows of a location: a keyword=value connection
 * string is refused without a word of it, and every password is masked, also where a
 * location is quoted as a word of the command line. */
#include "platform/hxcli/hxclihub.h"
#include "platform/hub/core/hublocation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace
{

/* HX_HUB set to a value, or unset, for the scope; put back as it was after. */
class HubEnvironment
{
public:
    explicit HubEnvironment(const std::optional<std::string> &value)
    {
        if (const char *old = std::getenv("HX_HUB"); old != nullptr)
            old_ = old;
        if (value)
            setenv("HX_HUB", value->c_str(), 1);
        else
            unsetenv("HX_HUB");
    }
    ~HubEnvironment()
    {
        if (old_)
            setenv("HX_HUB", old_->c_str(), 1);
        else
            unsetenv("HX_HUB");
    }
    HubEnvironment(const HubEnvironment &) = delete;
    HubEnvironment &operator=(const HubEnvironment &) = delete;

private:
    std::optional<std::string> old_;
};

TEST(HubLocation, AKeywordConnectionStringIsToldFromPathsAndUris)
{
    const struct {
        const char *location;
        bool keywordForm;
    } cases[] = {
        {"host=db dbname=hub", true},
        {"dbname=hub", true},
        {"  password = x", true},      /* white space before and around '=' */
        {"Host=db", true},             /* libpq's keywords in any letter case */
        {"./hub.db password=x", true}, /* a later word */
        {"service=hx", true},
        {"ssl_min_protocol_version=TLSv1.3", true},
        {"hub.db", false},
        {"a=b.db", false},        /* no keyword of libpq's */
        {"hostname=x.db", false}, /* nor is this one */
        {"dir/host=x.db", false}, /* not at the start of a word */
        {"host", false},          /* no '=' */
        {"postgresql:///hub?host=/run", false},
        {"unix:/run/hx host=x", false}, /* a socket's path */
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hub::isKeywordConnectionString(c.location), c.keywordForm) << c.location;
}

TEST(HubLocation, TheKeywordFormShowsItsPasswordsMasked)
{
    const struct {
        const char *location;
        const char *shown;
    } cases[] = {
        {"host=h password=pw", "host=h password=***"},
        {"password = 'p w\\' x' host=h", "password = *** host=h"},
        {"sslpassword=k PASSWORD=pw user=u", "sslpassword=*** PASSWORD=*** user=u"},
        {"password=a\\ b host=h", "password=*** host=h"},
        {"passfile=/home/a/.pgpass host=h", "passfile=/home/a/.pgpass host=h"},
        /* libpq takes the next word for the value, as it is read here */
        {"password= host=h", "password= ***"},
        {"host=h password='never closed", "host=h password=***"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hub::displayLocation(c.location), c.shown) << c.location;
    /* A reason that quotes the value without its quotes and escapes. */
    EXPECT_EQ(hub::hidePasswords("bad: \"p w'\"", "password='p w\\''"), "bad: \"***\"");
}

TEST(HubLocation, WordsOfTheCommandLineAreShownWithoutTheirPasswords)
{
    const struct {
        std::vector<const char *> argv;
        const char *message;
        const char *shown;
    } cases[] = {
        {{"hxcli", "--hubs=postgresql://u:pw@h/db", "listsystems"},
         "unknown option '--hubs=postgresql://u:pw@h/db'",
         "unknown option '--hubs=postgresql://u:***@h/db'"},
        {{"hxcli", "postgresql://u:p%41ss@h/db", "listsystems"},
         "unknown command 'postgresql://u:p%41ss@h/db' (pAss)",
         "unknown command 'postgresql://u:***@h/db' (***)"},
        {{"hxhubd", "--listen", "unix:s", "host=h password=pw"},
         "option host=h password=pw needs a value",
         "option host=h password=*** needs a value"},
        {{"hxhub", "--hub=host=h password=pw", "create"},
         "unknown option --hub=host=h password=pw",
         "unknown option --hub=host=h password=***"},
        {{"hxhub", "import", "a.csv", "postgresql://u@h/db?password=pw"},
         "cannot open postgresql://u@h/db?password=pw: No such file or directory",
         "cannot open postgresql://u@h/db?password=***: No such file or directory"},
        {{"hxcli", "--hub", "a.db", "--bogus"},
         "unknown option '--bogus'",
         "unknown option '--bogus'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hub::hideCommandLinePasswords(c.message, static_cast<int>(c.argv.size()),
                                                c.argv.data()),
                  c.shown)
            << c.message;

    const HubEnvironment env(std::string("postgresql://u:pw@h/db"));
    const char *argv[] = {"hxcli", "listsystems"};
    EXPECT_EQ(hx::withoutPasswords("hub postgresql://u:pw@h/db", 2, argv),
              "hub postgresql://u:***@h/db");
}

TEST(HubChoice, HubOptionElseHxHubElseTheSampleAndNeverTheKeywordForm)
{
    const struct {
        const char *option;               /* --hub; "" when not given */
        std::optional<std::string> hxHub; /* HX_HUB; nullopt when unset */
        const char *location;             /* null: refused */
        const char *refusalFrom;
    } cases[] = {
        {"a.db", std::nullopt, "a.db", nullptr},
        {"", "b.db", "b.db", nullptr},
        {"a.db", "b.db", "a.db", nullptr},
        {"", "", "", nullptr}, /* an empty HX_HUB names none: the sample */
        {"", std::nullopt, "", nullptr},
        {"postgresql://u:s3cret@h/db", std::nullopt, "postgresql://u:s3cret@h/db", nullptr},
        {"host=h password=s3cret", std::nullopt, nullptr, "--hub: "},
        {"", "dbname=hub password=s3cret", nullptr, "HX_HUB: "},
        {"a.db", "dbname=hub password=s3cret", "a.db", nullptr}, /* HX_HUB is not looked at */
    };
    for (const auto &c : cases) {
        const HubEnvironment env(c.hxHub);
        hx::CliOptions options;
        options.hub = c.option;
        std::string location = "left over";
        const hx::Status s = hx::givenHubLocation(options, location);
        const std::string what = std::string(c.option) + " / " + c.hxHub.value_or("(unset)");
        if (c.location != nullptr) {
            EXPECT_TRUE(s.ok()) << what << ": " << s.message();
            EXPECT_EQ(location, c.location) << what;
            continue;
        }
        EXPECT_FALSE(s.ok()) << what;
        EXPECT_EQ(location, "") << what;
        EXPECT_EQ(s.message(), c.refusalFrom + std::string(hub::kKeywordLocationRefusal)) << what;
        EXPECT_EQ(s.message().find("s3cret"), std::string::npos) << s.message();
        EXPECT_NE(s.message().find("postgresql://"), std::string::npos) << s.message();
    }
}

} // namespace
