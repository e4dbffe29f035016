/* The list of a hub's authorised users (hubadmin.h), read as a listing reads the hub. */
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/core/hublocation.h"

#include "platform/hub/admin/hubadminwriter.h"
#include "platform/hub/storage/hubengines.h"

#include <memory>

namespace hub
{

hx::Status listUsers(const std::string &location, std::vector<std::string> &users)
{
    users.clear();
    const std::string shown = displayLocation(location);
    const Engine *engine = nullptr;
    hx::Status status = EngineRegistry::builtIn().find(location, engine);
    if (status.ok())
        status = engine->checkLocation(location);
    std::unique_ptr<Hub> hub;
    if (status.ok())
        status = engine->open(location, OpenOptions(), hub);
    if (status.ok()) {
        status = hub->checkSchema();
        if (status.code() == kHubFailure) /* not a hub: none to list, as none to open */
            status = hx::Status(kUnreachable, status.message());
    }
    if (status.code() == kUnreachable)
        return admin::cannotOpen(engine, location, status);
    if (!status.ok())
        return admin::within("cannot open hub " + shown + ": ", status);
    return admin::within("cannot list the users of " + shown + ": ", hub->authorizedUsers(users));
}

} // namespace hub
