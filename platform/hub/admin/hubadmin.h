/*
 * Administration of a hub, as the hxhub program does it, through the storage engine of the
 * hub's location. Every failure has a message for the user that names the hub, and a code
 * that says what kind of failure it is: the hub's (hubstatus.h: kUnreachable when there is no
 * hub to open, kHubBusy when another writer holds it, kHubFailure when it cannot be written,
 * kDuplicateKey when it holds a system twice) or one of the input's below.
 */
#ifndef PLATFORM_HUB_ADMIN_HUBADMIN_H
#define PLATFORM_HUB_ADMIN_HUBADMIN_H

#include "platform/base/hxstatus.h"

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace hub
{

/* The input is not what a hub may hold; the message names the CSV's line and field. */
constexpr int kBadInput = 100;
/* The input cannot be read (a directory, an I/O error). */
constexpr int kUnreadableInput = 101;
/* Stopped on request before it was committed: the hub was not changed. */
constexpr int kInterrupted = 102;

/* Creates the hub at `location` with its tables, or adds the tables that are missing. */
hx::Status createHub(const std::string &location);

/* Imports managed systems into INODESTS of an existing hub from CSV (RFC 4180; a UTF-8 byte
 * order mark is skipped): a header row naming INODESTS columns in any letter case, then one
 * record per system. NODE is the key: a system the hub holds is updated in its place (the
 * columns the header names take the new values, the others keep theirs), a new one is added
 * after the others with the columns the header leaves out empty. NODE and PRODUCT must be
 * named and never empty, Q7ONLINE (when named) is Y or N, and a NODE comes once per input.
 * Empty lines are skipped. All rows or none: one transaction. Fails with kDuplicateKey when
 * the hub already holds a NODE twice (nothing is merged). `csvName` names the input in
 * messages; `*imported` receives the number of rows. `stop`, when set, is looked at between
 * rows and after every read: once it is non-zero the import ends with kInterrupted. */
hx::Status importManagedSystems(const std::string &location, std::FILE *csv,
                                const std::string &csvName, std::size_t *imported,
                                const volatile std::sig_atomic_t *stop = nullptr);

/* Lists `users` in AUTHUSERS of an existing hub; a user listed already stays listed once. */
hx::Status authorizeUsers(const std::string &location, const std::vector<std::string> &users);

/* Opens an existing hub for writing and closes it again: a change that a stopped program left
 * unfinished is rolled back, and the hub is made a single file again when nothing else has
 * it open. */
hx::Status recoverHub(const std::string &location);

} // namespace hub

#endif
