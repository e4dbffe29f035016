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
#include <cstdint>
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

/* What an import is told as it goes (hubprogress.h draws it): called from the import's own
 * thread, often (every 64 KiB read); the callee keeps its own pace. */
class ImportProgress
{
public:
    virtual ~ImportProgress() = default;
    /* `rows` records read so far, from `bytes` bytes of the input. */
    virtual void reading(std::size_t rows, std::uint64_t bytes) = 0;
    /* Every row is read; the hub is being written (the rows merged, the indexes made). */
    virtual void writing(std::size_t rows) = 0;
    /* The import is over, however it ended: what was drawn goes away. */
    virtual void done() = 0;
};

struct ImportOptions {
    /* Check every row as the import would, against the hub, and keep nothing. */
    bool checkOnly = false;
    /* The bad rows told one by one; those past it are only counted. */
    std::size_t reportLimit = 100;
    /* When set, looked at between rows and after every read: once it is non-zero the import
     * ends with kInterrupted. */
    const volatile std::sig_atomic_t *stop = nullptr;
    ImportProgress *progress = nullptr;
};

struct ImportReport {
    std::size_t added = 0;   /* systems new to the hub */
    std::size_t updated = 0; /* systems the hub held, updated in their place */
    /* The input's faults, in the order of their lines, each as "NAME: line L, field F
     * (COLUMN): why" (NAME: the input's name): at most ImportOptions::reportLimit of them. */
    std::vector<std::string> faults;
    std::size_t moreFaults = 0; /* beyond those */
};

/* Imports managed systems into INODESTS of an existing hub from CSV (RFC 4180; a UTF-8 byte
 * order mark is skipped): a header row naming INODESTS columns in any letter case, then one
 * record per system. NODE is the key: a system the hub holds is updated in its place (the
 * columns the header names take the new values, the others keep theirs), a new one is added
 * after the others with the columns the header leaves out empty. The header names NODE; a
 * NODE and a PRODUCT, when named, are never empty; a new system needs a PRODUCT (a header
 * without it updates systems the hub holds, and refuses others); Q7ONLINE (when named) is Y
 * or N; and a NODE comes once per input. Empty lines are skipped. All rows or none: one
 * transaction. A fault of a record does not stop the reading: every one is told (up to the
 * bound) and then the import fails with kBadInput, its message the first of them, and
 * nothing is imported; a fault of the header, or text that is not CSV, ends the reading
 * there. Fails with kDuplicateKey when the hub already holds a NODE twice (nothing is
 * merged). `csvName` names the input in messages. */
hx::Status importManagedSystems(const std::string &location, std::FILE *csv,
                                const std::string &csvName, const ImportOptions &options,
                                ImportReport &report);

/* The same, as a caller that tells the user only the outcome: `*imported` receives the
 * number of systems added or updated. */
hx::Status importManagedSystems(const std::string &location, std::FILE *csv,
                                const std::string &csvName, std::size_t *imported,
                                const volatile std::sig_atomic_t *stop = nullptr);

/* Lists `users` in AUTHUSERS of an existing hub; a user listed already stays listed once. */
hx::Status authorizeUsers(const std::string &location, const std::vector<std::string> &users);

/* The users listed in AUTHUSERS of an existing hub, sorted bytewise, each once. The hub is
 * only read. */
hx::Status listUsers(const std::string &location, std::vector<std::string> &users);

/* Takes `users` off AUTHUSERS of an existing hub (every row of each). All or nothing: when
 * the hub lists one of them not at all, it fails with kBadInput naming every such user, and
 * nothing changes. A user given twice counts once. */
hx::Status revokeUsers(const std::string &location, const std::vector<std::string> &users);

/* Removes the managed systems `nodes` (their NODE) from INODESTS of an existing hub, all or
 * nothing as revokeUsers: a NODE the hub does not hold fails it with kBadInput, naming every
 * such NODE. */
hx::Status removeManagedSystems(const std::string &location, const std::vector<std::string> &nodes);

/* Opens an existing hub for writing and closes it again: a change that a stopped program left
 * unfinished is rolled back, and the hub is made a single file again when nothing else has
 * it open. */
hx::Status recoverHub(const std::string &location);

} // namespace hub

#endif
