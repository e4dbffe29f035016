/*
 * Administration of a hub, as the hxhub program does it, through the storage engine of the
 * hub's location. Every failure has a message for the user that names the hub.
 */
#ifndef PLATFORM_HUB_ADMIN_HUBADMIN_H
#define PLATFORM_HUB_ADMIN_HUBADMIN_H

#include "platform/base/hxstatus.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace hub
{

/* Creates the hub at `location` with its tables, or adds the tables that are missing. */
hx::Status createHub(const std::string &location);

/* Imports managed systems into INODESTS of an existing hub from CSV (RFC 4180): a header row
 * naming INODESTS columns, then one record per system; columns the header leaves out are
 * empty. Empty lines are skipped. All rows or none: one transaction. `csvName` names the
 * input in messages; `*imported` receives the number of rows. */
hx::Status importManagedSystems(const std::string &location, std::FILE *csv,
                                const std::string &csvName, std::size_t *imported);

/* Lists `users` in AUTHUSERS of an existing hub; a user listed already stays listed once. */
hx::Status authorizeUsers(const std::string &location, const std::vector<std::string> &users);

} // namespace hub

#endif
