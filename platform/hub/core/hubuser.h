/*
 * The operating-system user the process acts as.
 */
#ifndef PLATFORM_HUB_CORE_HUBUSER_H
#define PLATFORM_HUB_CORE_HUBUSER_H

#include "platform/base/hxstatus.h"

#include <string>

namespace hub
{

/* The login name of the effective user (geteuid); a failure when it has none. */
hx::Status effectiveUserName(std::string &name);

} // namespace hub

#endif
