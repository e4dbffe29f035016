/*
 * Operating-system users by name: the one the process acts as, and others by number.
 */
#ifndef PLATFORM_HUB_CORE_HUBUSER_H
#define PLATFORM_HUB_CORE_HUBUSER_H

#include "platform/base/hxstatus.h"

#include <string>
#include <sys/types.h>

namespace hub
{

/* The entry of AUTHUSERS that authorises every user of this machine who opens the hub
 * directly (the embedded client, as its effective user), whatever their name; the sample hub
 * has it, so that every local user of an installation can list it. No login name can be it:
 * it holds a colon, the field separator of /etc/passwd. hxhubd authorises its peers by their
 * own names alone, so a served hub gives it no meaning. */
inline constexpr char kEveryLocalUser[] = ":every-local-user";

/* The login name of the effective user (geteuid); a failure when it has none. */
hx::Status effectiveUserName(std::string &name);

/* The login name of user `uid`; a failure when it has none. */
hx::Status userName(uid_t uid, std::string &name);

} // namespace hub

#endif
