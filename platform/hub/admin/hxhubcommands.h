/*
 * hxhub's commands of a hub's administration beyond create, authorise and recover, as the
 * program runs them (hxhub.cpp reads the command line and reports a failure): each writes
 * what it did on standard output, one line a thing, for people and scripts alike, and
 * returns the failure otherwise, whose message may be several lines (hxhub prefixes each).
 */
#ifndef PLATFORM_HUB_ADMIN_HXHUBCOMMANDS_H
#define PLATFORM_HUB_ADMIN_HXHUBCOMMANDS_H

#include "platform/base/hxstatus.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace hxhub
{

/* Whether an import draws its progress on standard error. */
enum class Progress {
    kWhenTerminal, /* when standard error is a terminal */
    kAlways,       /* --progress */
    kNever,        /* --quiet */
};

struct ImportFlags {
    bool check = false; /* --check: every row checked, nothing written */
    Progress progress = Progress::kWhenTerminal;
};

/* "hxhub import": the systems of `csv` (named `csvName` in messages) into `hub`. Says
 * "added N, updated M managed systems in HUB" ("would add ..." with --check). Every bad row
 * is a line of the failure, up to a hundred, then how many more there are. */
hx::Status importSystems(const std::string &hub, std::FILE *csv, const std::string &csvName,
                         const ImportFlags &flags, const volatile std::sig_atomic_t *stop);

/* "hxhub users": the authorised users, one a line, sorted. */
hx::Status listUsers(const std::string &hub);

/* "hxhub revoke": `users` (and the user running hxhub, with `me`) may no longer use `hub`;
 * says "USER may no longer use HUB" for each. */
hx::Status revokeUsers(const std::string &hub, const std::vector<std::string> &users, bool me);

/* "hxhub remove": the managed systems `nodes` leave `hub`; says "removed NODE from HUB" for
 * each. */
hx::Status removeSystems(const std::string &hub, const std::vector<std::string> &nodes);

} // namespace hxhub

#endif
