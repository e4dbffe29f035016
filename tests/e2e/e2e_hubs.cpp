#include "tests/e2e/e2e_hubs.h"

#include "tests/support/files.h"
#include "tests/support/pgdatabase.h"
#include "tests/support/process.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>

namespace e2e
{

namespace
{

class FilePlace : public HubPlace
{
public:
    std::string make(const std::vector<hxtest::System> &systems,
                     const std::vector<std::string> &users) override
    {
        const std::string path = dir_.file("hub" + std::to_string(++made_) + ".db");
        hxtest::makeHub(path, systems, users);
        return path;
    }

private:
    hxtest::ScratchDir dir_;
    int made_ = 0;
};

std::string csvField(const char *value)
{
    const std::string text = value ? value : "";
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

/* A database of the run's cluster per hub, filled by hxhub as an administrator would. */
class PostgresPlace : public HubPlace
{
public:
    std::string make(const std::vector<hxtest::System> &systems,
                     const std::vector<std::string> &users) override
    {
        databases_.push_back(std::make_unique<hxtest::PgDatabase>());
        const std::string location = databases_.back()->location();
        std::string csv = "NODE,AFFINITIES,PRODUCT,VERSION,RESERVED,Q7ONLINE,THRUNODE,HOSTADDR\n";
        for (const hxtest::System &s : systems) {
            csv += csvField(s.node);
            for (const char *field :
                 {s.affinities, s.product, s.version, s.reserved, s.online, s.thrunode, s.hostaddr})
                csv += "," + csvField(field);
            csv += "\n";
        }
        const std::string csvPath = dir_.file("systems.csv");
        hxtest::writeFile(csvPath, csv);
        std::vector<std::vector<std::string>> steps = {{"create", location},
                                                       {"import", location, csvPath}};
        if (!users.empty()) {
            steps.push_back({"authorize", location});
            steps.back().insert(steps.back().end(), users.begin(), users.end());
        }
        for (const auto &step : steps) {
            const hxtest::Result r = hxtest::run(HXHUB_PATH, step);
            EXPECT_EQ(r.exitCode, 0) << testing::PrintToString(step) << r.err;
        }
        return location;
    }

private:
    hxtest::ScratchDir dir_;
    std::vector<std::unique_ptr<hxtest::PgDatabase>> databases_;
};

} // namespace

std::vector<std::string> hubPlaceNames()
{
    return {"file", "postgres"};
}

std::unique_ptr<HubPlace> makeHubPlace(const std::string &name)
{
    if (name == "postgres") {
        if (hxtest::pgClusterDir().empty())
            return nullptr;
        return std::make_unique<PostgresPlace>();
    }
    return std::make_unique<FilePlace>();
}

} // namespace e2e
