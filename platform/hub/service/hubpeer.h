/*
 * Who is on the other end of an accepted connection, as the kernel says.
 */
#ifndef PLATFORM_HUB_SERVICE_HUBPEER_H
#define PLATFORM_HUB_SERVICE_HUBPEER_H

#include "platform/base/hxstatus.h"

#include <string>
#include <sys/types.h>

namespace hub
{

/* The user and the process on the other end of the Unix socket `fd` (SO_PEERCRED: the
 * credentials it had when it connected). */
hx::Status unixPeerCredentials(int fd, uid_t &uid, long &pid);

/* The login name of the user of the process on the other end of the Unix socket `fd`, and
 * its process for the log. */
hx::Status unixPeerUser(int fd, std::string &user, long &pid);

/* "ADDRESS:PORT" of the TCP peer of `fd`; "?" when it cannot be told. */
std::string tcpPeerAddress(int fd);

/* The TCP peer's address alone (an IPv4 address mapped into IPv6 written as IPv4), which the
 * service's limits per peer count by; "?" when it cannot be told. */
std::string tcpPeerHost(int fd);

} // namespace hub

#endif
