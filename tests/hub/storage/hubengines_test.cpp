/* The registry of storage engines: the engine of a location is chosen by its scheme, a plain
 * path being a file, and a scheme that no engine serves is refused; a connection opens its
 * hub with the options it was made with. */
#include "platform/hub/client/hubembeddedclient.h"
#include "platform/hub/storage/hubconnection.h"
#include "platform/hub/storage/hubengines.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

/* An engine that only tells its name and scheme, and keeps the options it was last asked to
 * open with. */
class NamedEngine : public hub::Engine
{
public:
    NamedEngine(const char *name, const char *scheme) : name_(name), scheme_(scheme) {}
    const char *name() const override { return name_; }
    bool servesScheme(std::string_view scheme) const override { return scheme == scheme_; }
    hx::Status checkLocation(const std::string &) const override { return refused(); }
    hx::Status open(const std::string &, const hub::OpenOptions &options,
                    std::unique_ptr<hub::Hub> &) const override
    {
        opened_ = options;
        return refused();
    }

    mutable hub::OpenOptions opened_{~std::size_t{0}};
    hx::Status openWriter(const std::string &, bool,
                          std::unique_ptr<hub::HubWriter> &) const override
    {
        return refused();
    }

private:
    static hx::Status refused() { return hx::Status::failure("not opened in this test"); }
    const char *name_;
    const char *scheme_;
};

TEST(EngineRegistry, ChoosesTheEngineByTheSchemeOfTheLocation)
{
    const NamedEngine files("files", ""), postgres("postgres", "postgresql");
    const hub::EngineRegistry registry({&files, &postgres});
    const struct {
        const char *location;
        const char *engine;
    } cases[] = {
        {"hub.db", "files"},
        {"/var/lib/hub.db", "files"},
        {"", "files"},
        {"file:hub.db?mode=rwc", "files"}, /* a file of that name */
        {"dir/x://y", "files"},            /* not a scheme: it holds a '/' */
        {"1x://y", "files"},               /* not a scheme: it starts with a digit */
        {"postgresql://host/hub", "postgres"},
        {"PostgreSQL://host/hub", "postgres"},
    };
    for (const auto &c : cases) {
        const hub::Engine *engine = nullptr;
        const hx::Status status = registry.find(c.location, engine);
        ASSERT_TRUE(status.ok()) << c.location << ": " << status.message();
        EXPECT_STREQ(engine->name(), c.engine) << c.location;
    }
}

TEST(EngineRegistry, RefusesASchemeThatNoEngineServes)
{
    const hub::EngineRegistry none({});
    for (const hub::EngineRegistry *registry : {&hub::EngineRegistry::builtIn(), &none}) {
        const hub::Engine *engine = nullptr;
        const hx::Status status = registry->find("mysql+tls://host/hub", engine);
        EXPECT_EQ(status.code(), hub::kUnreachable);
        EXPECT_NE(status.message().find("mysql+tls://"), std::string::npos) << status.message();
        EXPECT_EQ(engine, nullptr);
    }
}

TEST(EngineRegistry, BuiltInServesFilePathsWithSqlite)
{
    const hub::Engine *engine = nullptr;
    ASSERT_TRUE(hub::EngineRegistry::builtIn().find("hub.db", engine).ok());
    EXPECT_STREQ(engine->name(), "sqlite");
}

/* A service's connection leaves the bound to the engine; a hub that this process opens itself
 * gathers one chunk of its pipeline. */
TEST(OpenOptions, AConnectionOpensItsHubWithThem)
{
    const NamedEngine engine("named", "named");
    const hub::EngineRegistry registry({&engine});
    hub::Hub *hub = nullptr;
    EXPECT_FALSE(hub::HubConnection("named://a", registry).hub(hub).ok());
    EXPECT_EQ(engine.opened_.gatherBytes, 0u);
    EXPECT_FALSE(hub::HubConnection("named://a", registry, hub::OpenOptions{4096}).hub(hub).ok());
    EXPECT_EQ(engine.opened_.gatherBytes, 4096u);
    hub::EmbeddedClient client("named://a", registry);
    EXPECT_FALSE(client.authorizeUser().ok());
    EXPECT_EQ(engine.opened_.gatherBytes, hub::kEmbeddedGatherBytes);
}

} // namespace
