/*
 * Transports over a connected socket: plain (the Unix socket) and TLS (OpenSSL, the TCP
 * listeners). The socket is set non-blocking; every wait is a poll() bounded by its deadline.
 */
#ifndef PLATFORM_HUB_SERVICE_HUBSOCKETTRANSPORT_H
#define PLATFORM_HUB_SERVICE_HUBSOCKETTRANSPORT_H

#include "platform/hub/service/hubtransport.h"

#include <memory>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace hub
{

/* Waits for `events` (POLLIN, POLLOUT) on `fd` until `deadline`, or for `stopFd` (-1: none)
 * to become readable. kDone, kTimedOut, kStopped or kFailed (with errno). */
Io waitForSocket(int fd, short events, ServiceClock::time_point deadline, int stopFd = -1);

class SocketTransport : public Transport
{
public:
    /* Takes `fd`, a connected stream socket, and closes it when destroyed. */
    explicit SocketTransport(int fd);
    ~SocketTransport() override;
    SocketTransport(const SocketTransport &) = delete;
    SocketTransport &operator=(const SocketTransport &) = delete;

    Io waitForRequest(ServiceClock::time_point deadline, int stopFd) override;
    Io readSome(char *data, std::size_t size, std::size_t &got,
                ServiceClock::time_point deadline) override;
    Io writeAll(const char *data, std::size_t size, ServiceClock::time_point deadline) override;
    void endAndDrain(ServiceClock::time_point deadline, std::size_t bytes) override;
    const std::string &failure() const override { return failure_; }

    int fd() const { return fd_; }

protected:
    Io failed(const std::string &what);

    int fd_;
    std::string failure_;
};

class TlsTransport : public SocketTransport
{
public:
    /* Takes `fd`; the session is made from `context` (hubtls.h) and begun by handshake(). */
    TlsTransport(int fd, SSL_CTX *context);
    ~TlsTransport() override;

    /* The server's side of the handshake, the client's certificate verified. */
    Io handshake(ServiceClock::time_point deadline);

    /* One step of the handshake that never waits: kDone when it is finished, kWantRead or
     * kWantWrite when it waits for the socket, kClosed or kFailed (failure() says why). */
    enum class Step { kDone, kWantRead, kWantWrite, kClosed, kFailed };
    Step stepHandshake();

    /* The verified client certificate's user (hubtls.h: certificateUser); "" with the
     * reason in failure() when it names none. */
    std::string peerUser();

    Io waitForRequest(ServiceClock::time_point deadline, int stopFd) override;
    Io readSome(char *data, std::size_t size, std::size_t &got,
                ServiceClock::time_point deadline) override;
    Io writeAll(const char *data, std::size_t size, ServiceClock::time_point deadline) override;
    void endAndDrain(ServiceClock::time_point deadline, std::size_t bytes) override;

private:
    /* After an SSL call returned `rc`: waits for what the session needs and returns kDone to
     * retry, or how the connection ended. */
    Io afterCall(int rc, ServiceClock::time_point deadline);

    SSL *ssl_ = nullptr;
    bool ended_ = false; /* the close_notify is sent */
};

} // namespace hub

#endif
