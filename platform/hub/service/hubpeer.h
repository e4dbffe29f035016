/*
 * Who is on the other end of an accepted connection, as the kernel says.
 */
#ifndef PLATFORM_HUB_SERVICE_HUBPEER_H
#define PLATFORM_HUB_SERVICE_HUBPEER_H

#include "platform/base/hxstatus.h"

#include <string>

namespace hub
{

/* The login name of the user of the process on the other end of the Unix socket `fd`
 * (SO_PEERCRED: the credentials it had when it connected), and its process for the log. */
hx::Status unixPeerUser(int fd, std::string &user, long &pid);

/* "ADDRESS:PORT" of the TCP peer of `fd`; "?" when it cannot be told. */
std::string tcpPeerAddress(int fd);

} // namespace hub

#endif
