#include "tests/e2e/e2e_hubs.h"

#include "tests/support/files.h"
#include "tests/support/pgdatabase.h"
#include "tests/support/process.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>

#include <iterator>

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

/* A bytea literal of `value` (null: empty), its bytes in hexadecimal. */
std::string bytes(const char *value)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string literal = "'\\x";
    for (const char *p = value != nullptr ? value : ""; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        literal += kDigits[c >> 4];
        literal += kDigits[c & 15];
    }
    return literal + "'::bytea";
}

/* A database of the run's cluster per hub: made by hxhub as an administrator would, its rows
 * written with SQL, so that it may hold what an import refuses (an empty NODE, an online
 * status that is neither Y nor N), as a hub file of the tests may. */
class PostgresPlace : public HubPlace
{
public:
    std::string make(const std::vector<hxtest::System> &systems,
                     const std::vector<std::string> &users) override
    {
        databases_.push_back(std::make_unique<hxtest::PgDatabase>());
        const hxtest::PgDatabase &database = *databases_.back();
        const std::string location = database.location();
        const hxtest::Result created = hxtest::run(HXHUB_PATH, {"create", location});
        EXPECT_EQ(created.exitCode, 0) << created.err;
        std::string sql;
        for (const hxtest::System &s : systems) {
            sql += "INSERT INTO \"INODESTS\" (\"NODE\", \"AFFINITIES\", \"PRODUCT\", "
                   "\"VERSION\", \"RESERVED\", \"Q7ONLINE\", \"THRUNODE\", \"HOSTADDR\") VALUES (";
            const char *fields[] = {s.node,     s.affinities, s.product,  s.version,
                                    s.reserved, s.online,     s.thrunode, s.hostaddr};
            for (std::size_t i = 0; i < std::size(fields); ++i)
                sql += (i > 0 ? ", " : "") + bytes(fields[i]);
            sql += ");\n";
        }
        for (const std::string &user : users)
            sql +=
                "INSERT INTO \"AUTHUSERS\" (\"USERNAME\") VALUES (" + bytes(user.c_str()) + ");\n";
        if (!sql.empty())
            database.run(sql);
        return location;
    }

private:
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
