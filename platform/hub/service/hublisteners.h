/*
 * The addresses the hub service listens on:
 *
 *   unix:PATH             a Unix socket (its directory protects it: see docs/hub-service.md)
 *   tls://ADDRESS:PORT    TCP under TLS; ADDRESS a host name, an IPv4 address or [IPv6];
 *                         PORT 0 lets the system pick a free port
 *
 * Plain TCP is not offered: over TCP the client certificate is the only identity.
 */
#ifndef PLATFORM_HUB_SERVICE_HUBLISTENERS_H
#define PLATFORM_HUB_SERVICE_HUBLISTENERS_H

#include "platform/base/hxstatus.h"

#include <string>
#include <sys/types.h>

namespace hub
{

enum class ListenKind { kUnix, kTls };

struct ListenAddress {
    ListenKind kind = ListenKind::kUnix;
    std::string path; /* kUnix */
    std::string host; /* kTls, without brackets */
    std::string port; /* kTls */
};

/* Reads `text` (above); a failure saying what is wrong with it. */
hx::Status parseListenAddress(const std::string &text, ListenAddress &address);

/* A listening socket, closed (and the Unix socket file it made removed) when destroyed. */
class Listener
{
public:
    Listener() = default;
    ~Listener();
    Listener(Listener &&other) noexcept;
    Listener &operator=(Listener &&other) = delete;
    Listener(const Listener &) = delete;

    /* Binds and listens on `address`. A Unix socket file left by a server that is gone (a
     * connection to it refused) is replaced; one that a running server answers on, one that
     * cannot be tried, or a file that is not a socket is refused and left as it is. */
    static hx::Status open(const ListenAddress &address, Listener &listener);

    /* A socket handed over already listening (socket activation), of the kind its family
     * says; it is not removed when closed. */
    static hx::Status adopt(int fd, Listener &listener);

    ListenKind kind() const { return kind_; }
    int fd() const { return fd_; }
    /* The bound address in the notation above, the port the system picked included. */
    const std::string &name() const { return name_; }

    void close();

private:
    ListenKind kind_ = ListenKind::kUnix;
    int fd_ = -1;
    std::string name_;
    std::string socketFile_; /* the Unix socket file this listener made, removed on close */
    dev_t socketDevice_ = 0; /* and its identity, so that only that file is removed */
    ino_t socketInode_ = 0;
};

} // namespace hub

#endif
