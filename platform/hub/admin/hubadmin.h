/*
 * Administration of a hub file, as the hxhub program does it.
 *
 * Each operation reports failure by returning false with a message for the user in `error`.
 */
#ifndef PLATFORM_HUB_HUBADMIN_H
#define PLATFORM_HUB_HUBADMIN_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace hub {

/* Creates the hub file `path` with its three tables, or adds the tables that are missing. */
bool createHub(const std::string &path, std::string &error);

/* Imports managed systems into INODESTS of an existing hub from CSV (RFC 4180): a header row
 * naming INODESTS columns, then one record per system; columns the header leaves out are
 * empty. Empty lines are skipped. All rows or none: one transaction. `csvName` names the
 * input in messages; `*imported` receives the number of rows. */
bool importManagedSystems(const std::string &path, std::FILE *csv, const std::string &csvName,
                          std::size_t *imported, std::string &error);

/* Lists `users` in AUTHUSERS of an existing hub; a user listed already stays listed once. */
bool authorizeUsers(const std::string &path, const std::vector<std::string> &users,
                    std::string &error);

} // namespace hub

#endif
