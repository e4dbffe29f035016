/*
 * Asks the kernel who holds the other end of a connected socket: the user and process for a Unix
 * socket, the address and port as text for TCP.
 */
#include "platform/hub/service/hubpeer.h"

#include "platform/hub/core/hubuser.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace hub
{

hx::Status unixPeerUser(int fd, std::string &user, long &pid)
{
    // Cleared first, so that a failing getsockopt leaves no earlier peer's identity in the
    // results.
    user.clear();
    pid = 0;
    ucred credentials;
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return hx::Status::failure(std::string("SO_PEERCRED: ") + std::strerror(errno));
    pid = credentials.pid;
    return userName(credentials.uid, user);
}

std::string tcpPeerAddress(int fd)
{
    sockaddr_storage peer;
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return "?";
    char host[INET6_ADDRSTRLEN] = "?";
    if (peer.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&peer);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        // Brackets keep the port's colon apart from those of the address: ::1 with port 5000 gives
        // "[::1]:5000".
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
    }
    const auto *in4 = reinterpret_cast<const sockaddr_in *>(&peer);
    inet_ntop(AF_INET, &in4->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(in4->sin_port));
}

} // namespace hub
