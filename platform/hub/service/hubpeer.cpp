#include "platform/hub/service/hubpeer.h"

#include "platform/hub/core/hubuser.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace hub
{

namespace
{

/* The peer's address and port, written; false when it cannot be told. */
bool tcpPeer(int fd, std::string &host, unsigned &port, bool &six)
{
    sockaddr_storage peer;
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return false;
    char text[INET6_ADDRSTRLEN] = "?";
    six = false;
    if (peer.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&peer);
        port = ntohs(in6->sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
            inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
            six = true;
        }
    } else if (peer.ss_family == AF_INET) {
        const auto *in4 = reinterpret_cast<const sockaddr_in *>(&peer);
        port = ntohs(in4->sin_port);
        inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text);
    } else {
        return false;
    }
    host = text;
    return true;
}

} // namespace

hx::Status unixPeerCredentials(int fd, uid_t &uid, long &pid)
{
    pid = 0;
    ucred credentials;
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return hx::Status::failure(std::string("SO_PEERCRED: ") + std::strerror(errno));
    uid = credentials.uid;
    pid = credentials.pid;
    return hx::Status();
}

hx::Status unixPeerUser(int fd, std::string &user, long &pid)
{
    user.clear();
    uid_t uid = 0;
    if (hx::Status status = unixPeerCredentials(fd, uid, pid); !status.ok())
        return status;
    return userName(uid, user);
}

std::string tcpPeerAddress(int fd)
{
    std::string host;
    unsigned port = 0;
    bool six = false;
    if (!tcpPeer(fd, host, port, six))
        return "?";
    return (six ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string tcpPeerHost(int fd)
{
    std::string host;
    unsigned port = 0;
    bool six = false;
    return tcpPeer(fd, host, port, six) ? host : "?";
}

} // namespace hub
