/*
 * The operating-system user the process acts as.
 */
#ifndef PLATFORM_HUB_HUBUSER_H
#define PLATFORM_HUB_HUBUSER_H

#include <string>

namespace hub {

/* The login name of the effective user (geteuid). false when it has none. */
bool effectiveUserName(std::string &name);

} // namespace hub

#endif
