#include "platform/hub/service/hublisteners.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace hub
{

namespace
{

constexpr int kBacklog = 256;

// Reads errno as it stands, so it has to come straight after the failing call, before another call
// can overwrite it.
hx::Status systemFailure(const std::string &what)
{
    return hx::Status::failure(what + ": " + std::strerror(errno));
}

// Refuses an empty path and one that leaves no room for the terminating null: where sun_path has
// 108 bytes, as on Linux, 107 characters fit and 108 do not. The zeroing supplies that terminator,
// since memcpy copies the characters alone.
bool fillUnixAddress(const std::string &path, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

/* Whether the socket file at `address` is one no server accepts on, which may be replaced:
 * ok when a connection to it is refused; else why it is kept. The probe never waits: a
 * server whose backlog is full (EAGAIN) listens all the same, and a socket that cannot be
 * tried (no permission, say) is not taken for a server that is gone. */
hx::Status socketIsStale(const sockaddr_un &address)
{
    const std::string path = address.sun_path;
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return systemFailure("socket");
    const int rc = connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int error = errno;
    ::close(probe);
    if (rc != 0 && error == ECONNREFUSED)
        return hx::Status();
    if (rc == 0 || error == EAGAIN)
        return hx::Status::failure("a server answers on " + path + " already");
    return hx::Status::failure("cannot tell whether a server answers on " + path + ": " +
                               std::strerror(error));
}

std::string tcpName(const sockaddr_storage &bound)
{
    char host[INET6_ADDRSTRLEN] = "";
    unsigned port = 0;
    if (bound.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&bound);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
        return "tls://[" + std::string(host) + "]:" + std::to_string(port);
    }
    // Whatever is not IPv6 is read as IPv4, so a caller must pass one of these two families; adopt
    // checks that before it calls.
    const auto *in4 = reinterpret_cast<const sockaddr_in *>(&bound);
    inet_ntop(AF_INET, &in4->sin_addr, host, sizeof host);
    port = ntohs(in4->sin_port);
    return "tls://" + std::string(host) + ":" + std::to_string(port);
}

} // namespace

hx::Status parseListenAddress(const std::string &text, ListenAddress &address)
{
    // Reset first, so that a reused object keeps no field of an earlier parse.
    address = ListenAddress();
    if (text.compare(0, 5, "unix:") == 0) {
        address.kind = ListenKind::kUnix;
        address.path = text.substr(5);
        // The filled address is thrown away. The call applies the length rule of open early, so
        // that a bad path is reported together with the text it came from.
        sockaddr_un check;
        if (!fillUnixAddress(address.path, check))
            return hx::Status::failure("the socket path of '" + text +
                                       "' is empty or longer than the system allows");
        return hx::Status();
    }
    if (text.compare(0, 6, "tls://") != 0)
        return hx::Status::failure("'" + text + "' is neither unix:PATH nor tls://ADDRESS:PORT");
    address.kind = ListenKind::kTls;
    const std::string rest = text.substr(6);
    // The last colon is the separator, since an IPv6 host has colons of its own: "[::1]:8443"
    // splits into "[::1]" and "8443". Refusing an empty host here also makes front() and back()
    // valid below.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size())
        return hx::Status::failure("'" + text + "' has no ADDRESS:PORT");
    address.host = rest.substr(0, colon);
    address.port = rest.substr(colon + 1);
    if (address.host.front() == '[' && address.host.back() == ']')
        address.host = address.host.substr(1, address.host.size() - 2);
    // The order matters: only digits, and at most five of them, reach stoul, so it cannot throw.
    // "65535" passes, "65536" fails on its value and "065535" on its length.
    if (address.port.find_first_not_of("0123456789") != std::string::npos ||
        address.port.size() > 5 || std::stoul(address.port) > 65535)
        return hx::Status::failure("the port of '" + text + "' is not a number up to 65535");
    return hx::Status();
}

Listener::~Listener()
{
    close();
}

Listener::Listener(Listener &&other) noexcept
    : kind_(other.kind_), fd_(other.fd_), name_(std::move(other.name_)),
      socketFile_(std::move(other.socketFile_)), socketDevice_(other.socketDevice_),
      socketInode_(other.socketInode_)
{
    other.fd_ = -1;
    other.socketFile_.clear();
}

void Listener::close()
{
    /* The file goes first: while the socket still listens, a server starting on the same
     * path is refused rather than taking the file for a stale one. Only the file this
     * listener bound is removed, never one that another server has put there since. */
    struct stat now;
    if (!socketFile_.empty() && lstat(socketFile_.c_str(), &now) == 0 &&
        now.st_dev == socketDevice_ && now.st_ino == socketInode_)
        unlink(socketFile_.c_str());
    socketFile_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

hx::Status Listener::open(const ListenAddress &address, Listener &listener)
{
    listener.close();
    listener.kind_ = address.kind;
    if (address.kind == ListenKind::kUnix) {
        sockaddr_un unixAddress;
        if (!fillUnixAddress(address.path, unixAddress))
            return hx::Status::failure("the socket path " + address.path + " is not usable");
        struct stat existing;
        if (lstat(address.path.c_str(), &existing) == 0) {
            if (!S_ISSOCK(existing.st_mode))
                return hx::Status::failure(address.path + " exists and is not a socket");
            if (hx::Status stale = socketIsStale(unixAddress); !stale.ok())
                return stale;
            if (unlink(address.path.c_str()) != 0)
                return systemFailure("the old socket " + address.path + " cannot be removed");
        }
        listener.fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener.fd_ < 0)
            return systemFailure("socket");
        if (bind(listener.fd_, reinterpret_cast<const sockaddr *>(&unixAddress),
                 sizeof unixAddress) != 0)
            return systemFailure("cannot bind " + address.path);
        struct stat bound;
        if (lstat(address.path.c_str(), &bound) != 0)
            return systemFailure("the socket " + address.path + " just bound cannot be found");
        listener.socketFile_ = address.path;
        listener.socketDevice_ = bound.st_dev;
        listener.socketInode_ = bound.st_ino;
        /* Every local user may connect: the peer's credentials say who it is, AUTHUSERS
         * whether it may ask, and the socket's directory who may put a socket there. */
        if (chmod(address.path.c_str(), 0666) != 0)
            return systemFailure("cannot open " + address.path + " to local users");
        if (listen(listener.fd_, kBacklog) != 0)
            return systemFailure("cannot listen on " + address.path);
        listener.name_ = "unix:" + address.path;
        return hx::Status();
    }

    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
    if (rc != 0)
        return hx::Status::failure("cannot resolve " + address.host + ": " + gai_strerror(rc));
    hx::Status status = hx::Status::failure("no address of " + address.host + " to listen on");
    for (addrinfo *at = found; at != nullptr; at = at->ai_next) {
        const int fd =
            socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
        if (fd < 0) {
            status = systemFailure("socket");
            continue;
        }
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, at->ai_addr, at->ai_addrlen) != 0 || listen(fd, kBacklog) != 0) {
            status = systemFailure("cannot listen on " + address.host + ":" + address.port);
            ::close(fd);
            continue;
        }
        listener.fd_ = fd;
        status = hx::Status();
        break;
    }
    freeaddrinfo(found);
    if (!status.ok())
        return status;
    sockaddr_storage bound;
    socklen_t length = sizeof bound;
    if (getsockname(listener.fd_, reinterpret_cast<sockaddr *>(&bound), &length) != 0)
        return systemFailure("getsockname");
    listener.name_ = tcpName(bound);
    return hx::Status();
}

hx::Status Listener::adopt(int fd, Listener &listener)
{
    listener.close();
    sockaddr_storage bound;
    socklen_t length = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length) != 0)
        return systemFailure("the descriptor handed over (" + std::to_string(fd) +
                             ") is not a socket");
    int type = 0, listening = 0;
    socklen_t size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
        return hx::Status::failure("the socket handed over (" + std::to_string(fd) +
                                   ") is not a stream socket");
    size = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0)
        return hx::Status::failure("the socket handed over (" + std::to_string(fd) +
                                   ") is not listening");
    listener.fd_ = fd;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (bound.ss_family == AF_UNIX) {
        listener.kind_ = ListenKind::kUnix;
        const auto *unixAddress = reinterpret_cast<const sockaddr_un *>(&bound);
        listener.name_ = "unix:" + std::string(unixAddress->sun_path);
        return hx::Status();
    }
    if (bound.ss_family != AF_INET && bound.ss_family != AF_INET6)
        return hx::Status::failure("the socket handed over (" + std::to_string(fd) +
                                   ") is neither a Unix nor a TCP socket");
    listener.kind_ = ListenKind::kTls;
    listener.name_ = tcpName(bound);
    return hx::Status();
}

} // namespace hub
