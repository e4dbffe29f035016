/*
 * The service manager's readiness protocol: when NOTIFY_SOCKET names a Unix datagram socket
 * (a path, or an abstract name written with a leading "@"), a state such as "READY=1" is sent
 * to it as one datagram. Without NOTIFY_SOCKET nothing is sent.
 */
#ifndef PLATFORM_HUB_SERVICE_HUBNOTIFY_H
#define PLATFORM_HUB_SERVICE_HUBNOTIFY_H

#include "platform/base/hxstatus.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hub
{

/* Sends `state` to the socket NOTIFY_SOCKET names; ok also when it names none. */
inline hx::Status notifyServiceManager(const std::string &state)
{
    const char *name = std::getenv("NOTIFY_SOCKET");
    if (name == nullptr || *name == '\0')
        return hx::Status();
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(name);
    if ((name[0] != '/' && name[0] != '@') || length >= sizeof address.sun_path)
        return hx::Status::failure("NOTIFY_SOCKET is not a socket's path or abstract name");
    std::memcpy(address.sun_path, name, length);
    if (name[0] == '@')
        address.sun_path[0] = '\0';
    /* An abstract name is as long as it is written; a path ends with its NUL. */
    const socklen_t size =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + (name[0] == '@' ? 0 : 1));
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return hx::Status::failure(std::string("socket: ") + std::strerror(errno));
    const ssize_t sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr *>(&address), size);
    const int error = errno;
    close(fd);
    if (sent != static_cast<ssize_t>(state.size()))
        return hx::Status::failure("cannot tell " + state + " to " + name + ": " +
                                   std::strerror(error));
    return hx::Status();
}

} // namespace hub

#endif
