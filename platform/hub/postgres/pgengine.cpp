#include "platform/hub/postgres/pgengine.h"

#include "platform/hub/postgres/pghub.h"
#include "platform/hub/postgres/pgwriter.h"

namespace hub::postgres
{

namespace
{

class PostgresEngine : public Engine
{
public:
    const char *name() const override { return "postgres"; }

    /* The two schemes libpq takes for a connection URI. */
    bool servesScheme(std::string_view scheme) const override
    {
        return scheme == "postgresql" || scheme == "postgres";
    }

    /* Only the server can tell. */
    hx::Status checkLocation(const std::string &) const override { return hx::Status(); }

    /* The server orders every answer, so nothing is gathered to be sorted. */
    hx::Status open(const std::string &location, const OpenOptions &,
                    std::unique_ptr<Hub> &hub) const override
    {
        return ReadHub::open(location, hub);
    }

    // The unnamed flag has no effect here: Writer::open gets the location alone.
    hx::Status openWriter(const std::string &location, bool,
                          std::unique_ptr<HubWriter> &writer) const override
    {
        return Writer::open(location, writer);
    }
};

} // namespace

const Engine &engine()
{
    static const PostgresEngine theEngine;
    return theEngine;
}

} // namespace hub::postgres
