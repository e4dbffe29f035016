/* Revoking users and removing managed systems (hubadmin.h): rows deleted by name, all names
 * or none. */
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/core/hublocation.h"

#include "platform/hub/admin/hubadminwriter.h"
#include "platform/hub/core/hubschema.h"

#include <algorithm>
#include <memory>

namespace hub
{

namespace
{

/* What one kind of deletion says. */
struct Deletion {
    // Held by reference, so the table must outlive the Deletion; the callers below build one just
    // for the length of the call.
    const TableInfo &table;
    const char *verb;     /* "revoke", "remove" */
    const char *what;     /* "user", "managed system" */
    const char *holds;    /* "lists no", "holds no" */
    const char *doneVerb; /* "revoked", "removed" */
};

/* `names` once each, in the order first given. */
std::vector<std::string> once(const std::vector<std::string> &names)
{
    // Dropping repeats matters to deleteNamed: a name already deleted would match no row the
    // second time and be taken for missing, which would refuse the whole request. Given B, A, B,
    // the result is B, A.
    std::vector<std::string> kept;
    for (const std::string &name : names)
        if (std::find(kept.begin(), kept.end(), name) == kept.end())
            kept.push_back(name);
    return kept;
}

// Deletes all the names in one transaction and commits only if each of them matched at least one
// row. The texts in `deletion` serve the messages; its table says where the rows are.
hx::Status deleteNamed(const std::string &location, const std::vector<std::string> &given,
                       const Deletion &deletion)
{
    const std::vector<std::string> names = once(given);
    // Empty names are refused before the hub is opened, so such a request never reaches it.
    for (const std::string &name : names)
        if (name.empty())
            return hx::Status(kBadInput, std::string("an empty ") + deletion.what +
                                             " name cannot be " + deletion.doneVerb);
    std::unique_ptr<HubWriter> writer;
    if (hx::Status status = admin::openWriter(location, false, writer); !status.ok())
        return status;
    const std::string shown = displayLocation(location);
    const std::string context = std::string("cannot ") + deletion.verb + " in " + shown + ": ";
    if (hx::Status status = writer->begin(); !status.ok())
        return admin::within(context, status);
    if (hx::Status status = writer->createIndexes(); !status.ok()) /* a hub of before */
        return admin::within("cannot create the indexes of " + shown + ": ", status);
    std::vector<std::string> missing;
    // The loop goes on past a name that matches nothing, so that one message can tell all the
    // missing names; a deletion that fails ends it at once.
    for (const std::string &name : names) {
        std::size_t deleted = 0;
        if (hx::Status status = writer->deleteRows(deletion.table, 0, name, deleted); !status.ok())
            return admin::within(std::string("cannot ") + deletion.verb + " [" + name + "] in " +
                                     shown + ": ",
                                 status);
        if (deleted == 0)
            missing.push_back(name);
    }
    if (!missing.empty()) { /* the writer goes without a commit: nothing changes */
        std::string list;
        // Missing names A and B give "[A], [B]"; the size of `missing` then picks the singular or
        // the plural in the message.
        for (const std::string &name : missing)
            list.append(list.empty() ? "[" : ", [").append(name).append("]");
        return hx::Status(kBadInput, shown + " " + deletion.holds + " " + deletion.what +
                                         (missing.size() > 1 ? "s " : " ") + list +
                                         "; nothing was " + deletion.doneVerb);
    }
    // A failed commit gets the context, while an ok status passes through unchanged, so this is
    // also the successful return.
    return admin::within(context, writer->commit());
}

} // namespace

hx::Status revokeUsers(const std::string &location, const std::vector<std::string> &users)
{
    return deleteNamed(location, users,
                       Deletion{authorizedUsersTable(), "revoke", "user", "lists no", "revoked"});
}

hx::Status removeManagedSystems(const std::string &location, const std::vector<std::string> &nodes)
{
    return deleteNamed(
        location, nodes,
        Deletion{managedSystemsTable(), "remove", "managed system", "holds no", "removed"});
}

} // namespace hub
