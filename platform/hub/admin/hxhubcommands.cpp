#include "platform/hub/admin/hxhubcommands.h"

#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/admin/hubprogress.h"
#include "platform/hub/core/hublocation.h"
#include "platform/hub/core/hubuser.h"

#include <unistd.h>

#include <memory>

namespace hxhub
{

namespace
{

/* Names given once each, in the order given. */
std::vector<std::string> once(const std::vector<std::string> &names)
{
    std::vector<std::string> kept;
    for (const std::string &name : names) {
        bool seen = false;
        for (const std::string &earlier : kept)
            seen = seen || earlier == name;
        if (!seen)
            kept.push_back(name);
    }
    return kept;
}

} // namespace

hx::Status importSystems(const std::string &hub, std::FILE *csv, const std::string &csvName,
                         const ImportFlags &flags, const volatile std::sig_atomic_t *stop)
{
    const bool draw = flags.progress == Progress::kAlways ||
                      (flags.progress == Progress::kWhenTerminal && isatty(STDERR_FILENO) == 1);
    std::unique_ptr<hub::ProgressBar> bar;
    if (draw)
        bar = std::make_unique<hub::ProgressBar>(stderr, hub::remainingBytes(csv));
    hub::ImportOptions options;
    options.checkOnly = flags.check;
    options.stop = stop;
    options.progress = bar.get();
    hub::ImportReport report;
    const hx::Status status = hub::importManagedSystems(hub, csv, csvName, options, report);
    if (status.code() == hub::kBadInput && !report.faults.empty()) {
        std::string lines;
        for (const std::string &fault : report.faults)
            lines.append(lines.empty() ? "" : "\n").append(fault);
        if (report.moreFaults > 0)
            lines +=
                "\n" + csvName + ": and " + std::to_string(report.moreFaults) + " more bad rows";
        return hx::Status(status.code(), lines);
    }
    if (!status.ok())
        return status;
    std::printf(flags.check ? "would add %zu, update %zu managed systems in %s (checked; "
                              "nothing was written)\n"
                            : "added %zu, updated %zu managed systems in %s\n",
                report.added, report.updated, hub::displayLocation(hub).c_str());
    return hx::Status();
}

hx::Status listUsers(const std::string &hub)
{
    std::vector<std::string> users;
    if (hx::Status status = hub::listUsers(hub, users); !status.ok())
        return status;
    for (const std::string &user : users)
        std::printf("%s\n", user.c_str());
    return hx::Status();
}

hx::Status revokeUsers(const std::string &hub, const std::vector<std::string> &names, bool me)
{
    std::vector<std::string> users;
    if (me) {
        std::string self;
        if (hx::Status status = hub::effectiveUserName(self); !status.ok())
            return status;
        users.push_back(self);
    }
    users.insert(users.end(), names.begin(), names.end());
    users = once(users);
    if (hx::Status status = hub::revokeUsers(hub, users); !status.ok())
        return status;
    for (const std::string &user : users)
        std::printf("%s may no longer use %s\n", user.c_str(), hub::displayLocation(hub).c_str());
    return hx::Status();
}

hx::Status removeSystems(const std::string &hub, const std::vector<std::string> &given)
{
    const std::vector<std::string> nodes = once(given);
    if (hx::Status status = hub::removeManagedSystems(hub, nodes); !status.ok())
        return status;
    for (const std::string &node : nodes)
        std::printf("removed %s from %s\n", node.c_str(), hub::displayLocation(hub).c_str());
    return hx::Status();
}

} // namespace hxhub
