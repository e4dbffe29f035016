/*
 * Moves a connection's bytes over a non-blocking socket, in the clear or through an OpenSSL
 * session, and turns each outcome into an Io value. Reads and writes try the call first, wait in
 * waitForSocket when the socket cannot go on, then try again; deadlines are points in time, so
 * retries do not stretch them. The TLS side passes failed handshake, read and write calls to
 * afterCall, which waits or names the ending. Under TLS the handshake must have finished before
 * peerUser, waitForRequest, reads or writes, which expect a session; endAndDrain comes last.
 */
#include "platform/hub/service/hubsockettransport.h"

#include "platform/hub/service/hubtls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hub
{

namespace
{

// The cast drops the fraction and the added 1 makes up for it: 2.5 ms left becomes 2, then 3. A
// value at or above the int maximum is capped before the addition, so the sum cannot overflow.
int millisecondsUntil(ServiceClock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ServiceClock::now());
    if (left.count() <= 0)
        return 0;
    /* Rounded up, so that a wait never ends just before its deadline and spins. */
    return left.count() >= 0x7fffffff ? 0x7fffffff : static_cast<int>(left.count()) + 1;
}

/* The OpenSSL error queue's first reason, emptied. */
std::string tlsErrorText()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "no reason given";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace

Io waitForSocket(int fd, short events, ServiceClock::time_point deadline, int stopFd)
{
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        const int rc = poll(fds, stopFd >= 0 ? 2 : 1, millisecondsUntil(deadline));
        // A signal is no outcome: the next round computes the time left afresh from the same
        // deadline.
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return Io::kFailed;
        // Looked at before the socket, so that a stop wins when both are ready.
        if (stopFd >= 0 && (fds[1].revents & POLLIN))
            return Io::kStopped;
        if (fds[0].revents != 0)
            return Io::kDone; /* readable, writable, or an error the next call reports */
        // Tested after the poll, so a deadline already past still gets one poll with timeout 0,
        // and a ready socket then gives kDone, not kTimedOut.
        if (ServiceClock::now() >= deadline)
            return Io::kTimedOut;
    }
}

SocketTransport::SocketTransport(int fd) : fd_(fd)
{
    // The flags already set are kept. The loops below count on EAGAIN; on a blocking socket recv
    // or send could outlast the deadline.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0)
        fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

SocketTransport::~SocketTransport()
{
    if (fd_ >= 0)
        close(fd_);
}

Io SocketTransport::failed(const std::string &what)
{
    failure_ = what;
    return Io::kFailed;
}

Io SocketTransport::waitForRequest(ServiceClock::time_point deadline, int stopFd)
{
    // A hang-up also counts as kDone here; the readSome that follows finds it and returns kClosed.
    const Io io = waitForSocket(fd_, POLLIN, deadline, stopFd);
    return io == Io::kFailed ? failed(std::string("poll: ") + std::strerror(errno)) : io;
}

Io SocketTransport::readSome(char *data, std::size_t size, std::size_t &got,
                             ServiceClock::time_point deadline)
{
    got = 0;
    for (;;) {
        // Read before any wait, so bytes already in the socket are returned even when the deadline
        // has passed. `size` must be above 0: a recv of no bytes returns 0, which is taken for a
        // close below.
        const ssize_t n = recv(fd_, data, size, 0);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return Io::kDone;
        }
        if (n == 0)
            return Io::kClosed;
        if (errno == EINTR)
            continue;
        if (errno == ECONNRESET)
            return Io::kClosed;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return failed(std::string("recv: ") + std::strerror(errno));
        if (const Io io = waitForSocket(fd_, POLLIN, deadline); io != Io::kDone)
            return io == Io::kFailed ? failed(std::string("poll: ") + std::strerror(errno)) : io;
    }
}

Io SocketTransport::writeAll(const char *data, std::size_t size, ServiceClock::time_point deadline)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, handled below, where SIGPIPE
        // would by default end the process.
        const ssize_t n = send(fd_, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            // The socket may take a part: of 10000 bytes with 6000 taken, the next send offers the
            // last 4000. The one deadline covers the whole buffer.
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
            return Io::kClosed;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return failed(std::string("send: ") + std::strerror(errno));
        if (const Io io = waitForSocket(fd_, POLLOUT, deadline); io != Io::kDone)
            return io == Io::kFailed ? failed(std::string("poll: ") + std::strerror(errno)) : io;
    }
    return Io::kDone;
}

void SocketTransport::endAndDrain(ServiceClock::time_point deadline, std::size_t bytes)
{
    if (shutdown(fd_, SHUT_WR) != 0)
        return; /* the peer is gone already */
    char dropped[16384];
    while (bytes > 0) {
        const ssize_t n = recv(fd_, dropped, sizeof dropped, MSG_DONTWAIT);
        if (n > 0) {
            // One recv can bring more than is left to count, and the unsigned `bytes` would wrap:
            // with 100 left and 5000 read, 100 is taken off and the loop ends.
            bytes -= std::min(bytes, static_cast<std::size_t>(n));
            continue;
        }
        // n == 0 comes first because recv sets errno only when it fails. The deadline matters once
        // the socket runs empty; a peer that keeps sending is bounded by `bytes`.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return;
        if (errno != EINTR && waitForSocket(fd_, POLLIN, deadline) != Io::kDone)
            return;
    }
}

TlsTransport::TlsTransport(int fd, SSL_CTX *context) : SocketTransport(fd)
{
    ssl_ = SSL_new(context);
    // A null ssl_ is how a failure here reaches handshake and stepHandshake, which report it.
    // SSL_set_fd does not hand over the descriptor: SSL_free leaves it open and the base class
    // closes it.
    if (ssl_ != nullptr && SSL_set_fd(ssl_, fd_) != 1) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
}

TlsTransport::~TlsTransport()
{
    // This runs before the base destructor, so the socket is still open for the close_notify.
    if (ssl_ != nullptr) {
        /* A close_notify when the socket takes it at once; the peer does not wait for it. */
        if (!ended_ && SSL_is_init_finished(ssl_))
            SSL_shutdown(ssl_);
        SSL_free(ssl_);
    }
    // OpenSSL's error queue belongs to the thread, and an entry left behind would mislead
    // SSL_get_error for the next connection served on it.
    ERR_clear_error();
}

Io TlsTransport::afterCall(int rc, ServiceClock::time_point deadline)
{
    // Must follow the SSL call on the same thread with no other OpenSSL call that could add errors
    // between, since the result depends on the error queue as well as on `rc`.
    const int error = SSL_get_error(ssl_, rc);
    short events = 0;
    switch (error) {
    // The session names the direction, not the caller: a read may have to write first, and the
    // other way round.
    case SSL_ERROR_WANT_READ: events = POLLIN; break;
    case SSL_ERROR_WANT_WRITE: events = POLLOUT; break;
    case SSL_ERROR_ZERO_RETURN: return Io::kClosed;
    case SSL_ERROR_SYSCALL:
        // An errno of 0 means the stream ended with no system error. This holds because callers
        // set errno to 0 before each SSL call; a stale value would turn a close into a failure.
        if (errno == 0 || errno == ECONNRESET || errno == EPIPE) {
            ERR_clear_error();
            return Io::kClosed;
        }
        return failed(std::string("TLS: ") + std::strerror(errno));
    default: {
        /* A peer that closed without close_notify ends a stream as a close does. */
        const unsigned long code = ERR_peek_error();
        // The entry was peeked at, not taken, so that tlsErrorText can still report it when it is
        // another error.
        if (ERR_GET_REASON(code) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
            ERR_clear_error();
            return Io::kClosed;
        }
        return failed("TLS: " + tlsErrorText());
    }
    }
    const Io io = waitForSocket(fd_, events, deadline);
    return io == Io::kFailed ? failed(std::string("poll: ") + std::strerror(errno)) : io;
}

Io TlsTransport::handshake(ServiceClock::time_point deadline)
{
    if (ssl_ == nullptr)
        return failed("TLS: no session could be made: " + tlsErrorText());
    for (;;) {
        errno = 0;
        // SSL_accept carries on where it stopped, so it is called again after each wait until it
        // returns 1.
        const int rc = SSL_accept(ssl_);
        if (rc == 1)
            return Io::kDone;
        if (const Io io = afterCall(rc, deadline); io != Io::kDone)
            return io;
    }
}

TlsTransport::Step TlsTransport::stepHandshake()
{
    if (ssl_ == nullptr) {
        // Called to record the reason in failure(); its Io result has no use here.
        failed("TLS: no session could be made: " + tlsErrorText());
        return Step::kFailed;
    }
    errno = 0;
    const int rc = SSL_accept(ssl_);
    if (rc == 1)
        return Step::kDone;
    // Wants go back to the caller before afterCall could poll for them. SSL_get_error leaves the
    // error queue as it was, so afterCall can ask it again.
    switch (SSL_get_error(ssl_, rc)) {
    case SSL_ERROR_WANT_READ: return Step::kWantRead;
    case SSL_ERROR_WANT_WRITE: return Step::kWantWrite;
    default: break;
    }
    /* afterCall tells a close from a failure; with a deadline now it never waits. */
    const Io io = afterCall(rc, ServiceClock::now());
    return io == Io::kClosed ? Step::kClosed : Step::kFailed;
}

void TlsTransport::endAndDrain(ServiceClock::time_point deadline, std::size_t bytes)
{
    if (ssl_ != nullptr && SSL_is_init_finished(ssl_) && !ended_) {
        // Keeps the destructor, or a second call, from trying another close_notify after the base
        // class has shut the sending side.
        ended_ = true;
        SSL_shutdown(ssl_); /* the close_notify, if the socket takes it now */
        ERR_clear_error();
    }
    /* What the peer sends from now on is not read as TLS: it is dropped unread. */
    SocketTransport::endAndDrain(deadline, bytes);
}

std::string TlsTransport::peerUser()
{
    X509 *certificate = SSL_get0_peer_certificate(ssl_);
    // Both tests are needed: the verify result is also X509_V_OK when the peer sent no
    // certificate. The certificate is borrowed from the session and not freed here.
    if (certificate == nullptr || SSL_get_verify_result(ssl_) != X509_V_OK) {
        failure_ = "no verified client certificate";
        return std::string();
    }
    std::string user;
    if (hx::Status status = certificateUser(certificate, user); !status.ok()) {
        failure_ = status.message();
        return std::string();
    }
    return user;
}

Io TlsTransport::waitForRequest(ServiceClock::time_point deadline, int stopFd)
{
    // Bytes already decrypted are held in the session, where poll cannot see them; without this
    // test a request in memory could wait until the deadline. A kDone from the poll promises raw
    // bytes, so readSome may still wait for the rest of a record.
    if (SSL_pending(ssl_) > 0)
        return Io::kDone;
    return SocketTransport::waitForRequest(deadline, stopFd);
}

Io TlsTransport::readSome(char *data, std::size_t size, std::size_t &got,
                          ServiceClock::time_point deadline)
{
    got = 0;
    for (;;) {
        // afterCall reads an errno of 0 as a close, so an older error must not show through.
        errno = 0;
        const int rc = SSL_read_ex(ssl_, data, size, &got);
        if (rc == 1)
            return Io::kDone;
        if (const Io io = afterCall(rc, deadline); io != Io::kDone)
            return io;
    }
}

Io TlsTransport::writeAll(const char *data, std::size_t size, ServiceClock::time_point deadline)
{
    while (size > 0) {
        std::size_t written = 0;
        errno = 0;
        /* After a want, the same bytes are offered again, as OpenSSL requires. */
        const int rc = SSL_write_ex(ssl_, data, size, &written);
        // Without OpenSSL's partial-write mode, one success covers all of `size`; the loop also
        // suits a context that sets that mode.
        if (rc == 1) {
            data += written;
            size -= written;
            continue;
        }
        if (const Io io = afterCall(rc, deadline); io != Io::kDone)
            return io;
    }
    return Io::kDone;
}

} // namespace hub
