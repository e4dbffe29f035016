// The table of settings: one row per setting, and the client's settings read from it as the
// programs read them (option, else environment, else default).

#include "platform/hub/client/hubclientsettings.h"
#include "platform/settings/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace
{

TEST(SettingsTable, EachSettingHasOneRowAndNoNameTwice)
{
    const std::vector<settings::Setting> &table = settings::table();
    std::set<int> ids;
    std::set<std::string> names, variables, options;
    for (const settings::Setting &row : table) {
        EXPECT_TRUE(ids.insert(static_cast<int>(row.id)).second) << row.name;
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_TRUE(variables.insert(row.variable).second) << row.variable;
        if (row.option != nullptr) {
            EXPECT_TRUE(options.insert(row.option).second) << row.option;
        }
        /* The usage text names an option's value; a setting without one has none to name. */
        EXPECT_EQ(row.valueName != nullptr, row.option != nullptr) << row.name;
        EXPECT_TRUE(row.whenUnset == nullptr || (row.option != nullptr && !row.defaultIsValue))
            << row.name;
        EXPECT_NE(row.programs, 0U) << row.name;
        EXPECT_NE(std::string(row.help), "") << row.name;
        /* A default the readers use is a value of the setting's kind. */
        if (row.defaultIsValue && row.kind == settings::Kind::kSeconds) {
            char *end = nullptr;
            EXPECT_GT(std::strtod(row.defaultShown, &end), 0) << row.name;
            EXPECT_EQ(*end, '\0') << row.name;
        }
        EXPECT_EQ(&settings::setting(row.id), &row) << row.name;
    }
    /* Every Id has its row. */
    for (int id = 0; id < static_cast<int>(settings::Id::kCount); ++id)
        EXPECT_EQ(ids.count(id), 1U) << "no row for the Id " << id;
    EXPECT_EQ(ids.count(static_cast<int>(settings::Id::kCount)), 0U);
}

/* Sets or removes an environment variable while it lives, then puts back what was there. */
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const std::optional<std::string> &value) : name_(name)
    {
        if (const char *was = std::getenv(name))
            saved_ = was;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *name_;
    std::optional<std::string> saved_;
};

TEST(ClientSettings, AnOptionBeatsTheEnvironmentWhichBeatsTheDefault)
{
    const struct {
        std::optional<std::string> option; /* the value a program was given */
        std::optional<std::string> environment;
        const char *connectTimeout;
        const char *ca;
    } cases[] = {
        {std::nullopt, std::nullopt, "10", ""},
        {std::nullopt, std::string(""), "10", ""}, /* set but empty: not given */
        {std::nullopt, std::string("2.5"), "2.5", "2.5"},
        {std::string("4"), std::string("2.5"), "4", "4"},
        {std::string("4"), std::nullopt, "4", "4"},
        /* A bad text is handed on as it is: the network client names it when it is made. */
        {std::nullopt, std::string("x"), "x", "x"},
    };
    for (const auto &c : cases) {
        const std::string label =
            c.option.value_or("(none)") + " / " + c.environment.value_or("(unset)");
        const ScopedVariable connect("HX_HUB_CONNECT_TIMEOUT", c.environment);
        const ScopedVariable ca("HX_TLS_CA", c.environment);
        const ScopedVariable timeout("HX_HUB_TIMEOUT", std::nullopt);
        std::map<std::string, std::string> given;
        if (c.option) {
            given["HX_HUB_CONNECT_TIMEOUT"] = *c.option;
            given["HX_TLS_CA"] = *c.option;
        }
        const hub::ClientSettings read = hub::clientSettings(given);
        EXPECT_EQ(read.connectTimeout, c.connectTimeout) << label;
        EXPECT_EQ(read.ca, c.ca) << label;
        EXPECT_EQ(read.requestTimeout, "300") << label;
        EXPECT_EQ(read.certificate, "") << label;
    }
}

TEST(ClientSettings, AGivenValueOfAnotherVariableIsNoneOfTheClients)
{
    const ScopedVariable cert("HX_TLS_CERT", std::string("env.pem"));
    const hub::ClientSettings read =
        hub::clientSettings({{"HX_TLS_KEY", "k.pem"}, {"HX_QUERY_TIMEOUT", "5"}});
    EXPECT_EQ(read.certificate, "env.pem");
    EXPECT_EQ(read.key, "k.pem");
    EXPECT_EQ(read.connectTimeout, "10");
}

} // namespace
