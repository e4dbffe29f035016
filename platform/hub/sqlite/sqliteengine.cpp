/*
 * Fits SQLite hub files to the storage engine interface: one stateless object passes each location
 * on unchanged, as a file path, to the static functions of ReadHub for reading and of Writer for
 * writing.
 */
#include "platform/hub/sqlite/sqliteengine.h"

#include "platform/hub/sqlite/sqlitehub.h"
#include "platform/hub/sqlite/sqlitewriter.h"

namespace hub::sqlite
{

namespace
{

class SqliteEngine : public Engine
{
public:
    const char *name() const override { return "sqlite"; }

    bool servesScheme(std::string_view scheme) const override { return scheme.empty(); }

    hx::Status checkLocation(const std::string &location) const override
    {
        return ReadHub::checkLocation(location);
    }

    hx::Status open(const std::string &location, const OpenOptions &options,
                    std::unique_ptr<Hub> &hub) const override
    {
        ReadOptions read;
        // Zero means no choice: the default, kGatherBytes, stays.
        if (options.gatherBytes != 0)
            read.gatherBytes = options.gatherBytes;
        return ReadHub::open(location, hub, read);
    }

    hx::Status openWriter(const std::string &location, bool create,
                          std::unique_ptr<HubWriter> &writer) const override
    {
        return Writer::open(location, create, writer);
    }
};

} // namespace

const Engine &engine()
{
    // Made on the first call, once even when threads race for it.
    static const SqliteEngine theEngine;
    return theEngine;
}

} // namespace hub::sqlite
