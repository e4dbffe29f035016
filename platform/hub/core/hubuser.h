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

/* The login name of the effective user (geteuid); a failure when it has none. */
hx::Status effectiveUserName(std::string &name);

/* The login name of user `uid`; a failure when it has none. */
hx::Status userName(uid_t uid, std::string &name);

} // namespace hub

#endif
