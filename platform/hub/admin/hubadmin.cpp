#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/core/hublocation.h"

#include "platform/hub/admin/hubadminwriter.h"
#include "platform/hub/core/hubschema.h"
#include "platform/hub/storage/hubconnection.h"
#include "platform/hub/storage/hubengines.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace hub
{

namespace admin
{

// Keeps the code, so callers can still tell the kinds of failure apart. "cannot create hub X: "
// before "disk full" gives "cannot create hub X: disk full".
hx::Status within(const std::string &context, const hx::Status &status)
{
    return status.ok() ? status : hx::Status(status.code(), context + status.message());
}

hx::Status openWriter(const std::string &location, bool create, std::unique_ptr<HubWriter> &writer)
{
    const Engine *engine = nullptr;
    hx::Status status = EngineRegistry::builtIn().find(location, engine);
    if (status.ok())
        status = engine->openWriter(location, create, writer);
    if (status.ok() || create)
        return status;
    if (status.code() != kUnreachable)
        return within("cannot open hub " + displayLocation(location) + ": ", status);
    return cannotOpen(engine, location, status);
}

hx::Status cannotOpen(const Engine *engine, const std::string &location, const hx::Status &status)
{
    const std::string shown = displayLocation(location);
    const std::string fault = engine ? hubFileFault(*engine, location) : std::string();
    const bool missing = fault.empty() || fault == std::strerror(ENOENT);
    return hx::Status(
        status.code(),
        "cannot open hub " + shown + ": " + (fault.empty() ? status.message() : fault) +
            (missing ? " (make one with: hxhub create " + shown + ")" : std::string()));
}

} // namespace admin

hx::Status createHub(const std::string &location)
{
    std::unique_ptr<HubWriter> writer;
    if (hx::Status status = admin::openWriter(location, true, writer); !status.ok())
        return admin::within("cannot create hub " + displayLocation(location) + ": ", status);
    if (hx::Status status = writer->begin(); !status.ok())
        return admin::within("cannot create hub " + displayLocation(location) + ": ", status);
    for (const TableInfo *table : hubTables())
        if (hx::Status status = writer->createTable(*table); !status.ok())
            return admin::within("cannot create table " + std::string(table->fileName) + " in " +
                                     displayLocation(location) + ": ",
                                 status);
    // Follows the tables, since an index needs its table to exist.
    if (hx::Status status = writer->createIndexes(); !status.ok())
        return admin::within("cannot create the indexes of " + displayLocation(location) + ": ",
                             status);
    return admin::within("cannot create hub " + displayLocation(location) + ": ", writer->commit());
}

hx::Status authorizeUsers(const std::string &location, const std::vector<std::string> &users)
{
    // All names are checked before the hub is opened, so an empty one anywhere in the list leaves
    // the hub untouched.
    for (const std::string &user : users)
        if (user.empty())
            return hx::Status(kBadInput, "an empty user name cannot be authorised");
    std::unique_ptr<HubWriter> writer;
    // Returned as it is, because openWriter has already named the hub in the message.
    if (hx::Status status = admin::openWriter(location, false, writer); !status.ok())
        return status;
    const std::string context = "cannot authorise users in " + displayLocation(location) + ": ";
    if (hx::Status status = writer->begin(); !status.ok())
        return admin::within(context, status);
    if (hx::Status status = writer->createIndexes(); !status.ok()) /* a hub of before */
        return admin::within("cannot create the indexes of " + displayLocation(location) + ": ",
                             status);
    // Declared after the writer, so it is destroyed before the writer it came from.
    std::unique_ptr<RowInserter> inserter;
    // Column 0 is the one column filled, which is why the address of a single string serves as a
    // whole row below.
    if (hx::Status status = writer->prepareInserts(authorizedUsersTable(), {0},
                                                   HubWriter::Duplicates::kSkip, inserter);
        !status.ok())
        return admin::within(context, status);
    // A failure at the third user returns before commit, so the first two are not committed
    // either.
    for (const std::string &user : users)
        if (hx::Status status = inserter->insert(&user); !status.ok())
            return admin::within(
                "cannot authorise " + user + " in " + displayLocation(location) + ": ", status);
    return admin::within(context, writer->commit());
}

hx::Status recoverHub(const std::string &location)
{
    std::unique_ptr<HubWriter> writer;
    if (hx::Status status = admin::openWriter(location, false, writer); !status.ok())
        return status;
    const std::string context = "cannot recover hub " + displayLocation(location) + ": ";
    // Nothing is changed between begin and commit; the recovery rests on opening the writer and on
    // these two calls succeeding.
    if (hx::Status status = writer->begin(); !status.ok())
        return admin::within(context, status);
    return admin::within(context, writer->commit());
}

} // namespace hub
