#include "tests/hubservice/hubservice_peers.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace hubservice
{

namespace
{

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1000)) + 1;
}

/* OpenSSL writes to its socket with send() without MSG_NOSIGNAL: a server that has closed
 * the connection would end the test with SIGPIPE. The programs the tests run get their own
 * SIGPIPE back (hxtest::run). */
void ignoreSigpipe()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void setNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

bool unixAddress(const std::string &path, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

sockaddr_in loopback(const std::string &host, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    return address;
}

std::string tlsError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = "no reason given";
    if (code != 0)
        ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace

std::string postRequest(const std::string &path, const std::string &body, bool close)
{
    return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\n" +
           (close ? "Connection: close\r\n" : "") +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int portOf(const std::string &location)
{
    return std::atoi(location.c_str() + location.rfind(':') + 1);
}

SSL_CTX *clientContext(const hxtest::Certificates &certificates,
                       const hxtest::Certificates::Pair &client)
{
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr ||
        SSL_CTX_use_certificate_chain_file(context, client.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, client.key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_load_verify_locations(context, certificates.ca().c_str(), nullptr) != 1) {
        ADD_FAILURE() << "no client TLS context: " << tlsError();
        SSL_CTX_free(context);
        return nullptr;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return context;
}

std::unique_ptr<Connection> Connection::toUnix(const std::string &path)
{
    ignoreSigpipe();
    std::unique_ptr<Connection> connection(new Connection);
    sockaddr_un address;
    connection->fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!unixAddress(path, address) ||
        connect(connection->fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        connection->why_ = "cannot connect to " + path + ": " + std::strerror(errno);
    return connection;
}

std::unique_ptr<Connection> Connection::toTls(int port, SSL_CTX *context, const std::string &source)
{
    ignoreSigpipe();
    std::unique_ptr<Connection> connection(new Connection);
    Connection &c = *connection;
    c.fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in from = loopback(source, 0), to = loopback("127.0.0.1", port);
    /* Every wait of the handshake is bounded. */
    const timeval bound = {10, 0};
    setsockopt(c.fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(c.fd_, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    if (bind(c.fd_, reinterpret_cast<const sockaddr *>(&from), sizeof from) != 0 ||
        connect(c.fd_, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        c.why_ = "cannot connect from " + source + ": " + std::strerror(errno);
        return connection;
    }
    c.ssl_ = SSL_new(context);
    if (c.ssl_ == nullptr || SSL_set_fd(c.ssl_, c.fd_) != 1 || SSL_connect(c.ssl_) != 1)
        c.why_ = "TLS handshake failed: " + tlsError();
    return connection;
}

Connection::~Connection()
{
    if (ssl_ != nullptr)
        SSL_free(ssl_);
    if (fd_ >= 0)
        close(fd_);
    ERR_clear_error();
}

void Connection::reset()
{
    if (ssl_ != nullptr)
        SSL_free(ssl_);
    ssl_ = nullptr;
    const linger now = {1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    close(fd_);
    fd_ = -1;
}

std::string Connection::exchange(const std::string &bytes, std::chrono::milliseconds bound,
                                 std::size_t enough)
{
    std::string got;
    ended_ = reset_ = false;
    if (!ok())
        return got;
    setNonBlocking(fd_);
    const Clock::time_point deadline = Clock::now() + bound;
    std::size_t sent = 0;
    bool writing = !bytes.empty();
    while (!ended_ && got.size() < enough && Clock::now() < deadline) {
        bool progress = false;
        short events = POLLIN;
        if (writing) {
            const std::size_t piece = std::min<std::size_t>(bytes.size() - sent, 16384);
            std::size_t written = 0;
            if (ssl_ != nullptr) {
                if (SSL_write_ex(ssl_, bytes.data() + sent, piece, &written) != 1) {
                    const int error = SSL_get_error(ssl_, 0);
                    if (error == SSL_ERROR_WANT_WRITE)
                        events |= POLLOUT;
                    else if (error != SSL_ERROR_WANT_READ)
                        writing = false; /* the server stopped reading: what it said counts */
                    ERR_clear_error();
                }
            } else {
                const ssize_t n = send(fd_, bytes.data() + sent, piece, MSG_NOSIGNAL);
                if (n > 0)
                    written = static_cast<std::size_t>(n);
                else if (errno == EAGAIN || errno == EWOULDBLOCK)
                    events |= POLLOUT;
                else
                    writing = false;
            }
            sent += written;
            progress = written > 0;
            writing = writing && sent < bytes.size();
        }
        char chunk[65536];
        std::size_t read = 0;
        if (ssl_ != nullptr) {
            errno = 0;
            if (SSL_read_ex(ssl_, chunk, sizeof chunk, &read) != 1) {
                read = 0;
                const int error = SSL_get_error(ssl_, 0);
                if (error == SSL_ERROR_WANT_WRITE)
                    events |= POLLOUT;
                else if (error != SSL_ERROR_WANT_READ) {
                    ended_ = true;
                    reset_ = error == SSL_ERROR_SYSCALL && errno == ECONNRESET;
                }
                ERR_clear_error();
            }
        } else {
            const ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0)
                read = static_cast<std::size_t>(n);
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                ended_ = true;
                reset_ = n < 0 && errno == ECONNRESET;
            }
        }
        got.append(chunk, read);
        progress = progress || read > 0;
        if (!progress && !ended_) {
            pollfd p = {fd_, events, 0};
            poll(&p, 1, millisecondsLeft(deadline));
        }
    }
    return got;
}

/* One connection of a swarm. */
struct Swarm::Slot {
    enum State { kIdle, kConnecting, kHandshaking, kOpen };
    int fd = -1;
    SSL *ssl = nullptr;
    State state = kIdle;
    short wants = 0;
    std::size_t at = 0; /* the next byte of a trickle */
    bool again = false; /* a repeat is due */
    Clock::time_point next;
};

Swarm::Swarm(Target target, Kind kind, std::size_t connections, std::string payload,
             std::chrono::milliseconds interval, std::chrono::seconds bound)
    : target_(std::move(target)), kind_(kind), count_(connections), payload_(std::move(payload)),
      interval_(interval), end_(Clock::now() + bound)
{
    ignoreSigpipe();
    thread_ = std::thread([this] { run(); });
}

Swarm::~Swarm()
{
    stop_ = true;
    thread_.join();
}

bool Swarm::waitForConnects(long count, std::chrono::seconds bound) const
{
    const Clock::time_point deadline = Clock::now() + bound;
    while (connects_ < count && !failed_ && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return connects_ >= count;
}

std::string Swarm::why() const
{
    return failed_ ? why_ : std::string();
}

void Swarm::run()
{
    const auto fail = [this](const std::string &why) {
        if (!failed_) {
            why_ = why;
            failed_ = true;
        }
    };
    /* Another user for this thread alone: the kernel keeps credentials per thread, and the
     * C library's setresuid would change those of every thread of the test. */
    if (target_.asUser != static_cast<uid_t>(-1) &&
        syscall(SYS_setresuid, static_cast<uid_t>(-1), target_.asUser, static_cast<uid_t>(-1)) !=
            0) {
        fail(std::string("cannot become the other user: ") + std::strerror(errno));
        return;
    }
    std::vector<Slot> slots(count_);
    const auto closeSlot = [this](Slot &slot, bool byServer) {
        if (slot.ssl != nullptr)
            SSL_free(slot.ssl);
        if (slot.fd >= 0)
            close(slot.fd);
        ERR_clear_error();
        slot = Slot();
        slot.next = Clock::now() + interval_;
        if (byServer)
            ++ended_;
    };
    const auto write = [](Slot &slot, const char *data, std::size_t size) {
        std::size_t written = 0;
        if (slot.ssl != nullptr) {
            SSL_write_ex(slot.ssl, data, size, &written);
            ERR_clear_error();
        } else if (send(slot.fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
            /* the server may have closed it: the next read tells */
        }
    };
    const auto opened = [&](Slot &slot) {
        slot.state = Slot::kOpen;
        slot.wants = POLLIN;
        slot.again = kind_ == Kind::kRepeat;
        slot.next = Clock::now();
    };
    const auto handshake = [&](Slot &slot) {
        const int rc = SSL_do_handshake(slot.ssl);
        if (rc == 1)
            return opened(slot);
        const int error = SSL_get_error(slot.ssl, rc);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
            slot.wants = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
        else
            closeSlot(slot, true);
    };
    const auto connected = [&](Slot &slot) {
        ++connects_;
        if (target_.tls == nullptr)
            return opened(slot);
        slot.ssl = SSL_new(target_.tls);
        SSL_set_fd(slot.ssl, slot.fd);
        SSL_set_connect_state(slot.ssl);
        slot.state = Slot::kHandshaking;
        handshake(slot);
    };
    const auto open = [&](Slot &slot) {
        const bool local = !target_.unixPath.empty();
        slot.fd = socket(local ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int rc = -1;
        if (local) {
            sockaddr_un address;
            unixAddress(target_.unixPath, address);
            rc = connect(slot.fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        } else {
            const sockaddr_in from = loopback(target_.source, 0),
                              to = loopback("127.0.0.1", target_.port);
            rc = bind(slot.fd, reinterpret_cast<const sockaddr *>(&from), sizeof from);
            if (rc == 0)
                rc = connect(slot.fd, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        }
        if (rc == 0)
            return connected(slot);
        if (errno == EINPROGRESS) {
            slot.state = Slot::kConnecting;
            slot.wants = POLLOUT;
            return;
        }
        /* A full backlog is the server's doing; anything else is the test's. */
        if (errno != EAGAIN && errno != ECONNREFUSED && connects_ == 0)
            fail("cannot connect: " + std::string(std::strerror(errno)));
        closeSlot(slot, false);
    };
    const auto readAll = [&](Slot &slot) {
        char chunk[16384];
        for (;;) {
            std::size_t got = 0;
            bool gone = false;
            if (slot.ssl != nullptr) {
                if (SSL_read_ex(slot.ssl, chunk, sizeof chunk, &got) != 1) {
                    const int error = SSL_get_error(slot.ssl, 0);
                    gone = error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE;
                    ERR_clear_error();
                    got = 0;
                }
            } else {
                const ssize_t n = recv(slot.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                got = n > 0 ? static_cast<std::size_t>(n) : 0;
            }
            if (gone)
                return closeSlot(slot, true);
            if (got == 0)
                return;
            if (kind_ == Kind::kRepeat && !slot.again) {
                slot.again = true;
                slot.next = Clock::now() + interval_;
            }
        }
    };

    std::vector<pollfd> fds;
    std::vector<Slot *> polled;
    while (!stop_ && Clock::now() < end_) {
        const Clock::time_point now = Clock::now();
        for (Slot &slot : slots) {
            if (slot.state == Slot::kIdle && now >= slot.next)
                open(slot);
            if (slot.state != Slot::kOpen || now < slot.next)
                continue;
            if (kind_ == Kind::kTrickle && !payload_.empty()) {
                write(slot, &payload_[slot.at++ % payload_.size()], 1);
                slot.next = now + interval_;
            } else if (kind_ == Kind::kRepeat && slot.again) {
                write(slot, payload_.data(), payload_.size());
                slot.again = false;
            }
        }
        fds.clear();
        polled.clear();
        for (Slot &slot : slots)
            if (slot.state != Slot::kIdle) {
                fds.push_back({slot.fd, slot.wants, 0});
                polled.push_back(&slot);
            }
        poll(fds.data(), fds.size(), 10);
        for (std::size_t i = 0; i < fds.size(); ++i) {
            Slot &slot = *polled[i];
            if (fds[i].revents == 0)
                continue;
            switch (slot.state) {
            case Slot::kConnecting: {
                int error = 0;
                socklen_t length = sizeof error;
                getsockopt(slot.fd, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error == 0)
                    connected(slot);
                else
                    closeSlot(slot, true);
                break;
            }
            case Slot::kHandshaking: handshake(slot); break;
            case Slot::kOpen: readAll(slot); break;
            case Slot::kIdle: break;
            }
        }
    }
    for (Slot &slot : slots)
        closeSlot(slot, false);
}

Sampler::Sampler(const hxtest::HubDaemon &daemon) : daemon_(daemon)
{
    thread_ = std::thread([this] {
        while (!stop_) {
            peakThreads_ = std::max(peakThreads_.load(), daemon_.threads());
            peakKiB_ = std::max(peakKiB_.load(), daemon_.residentKiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

Sampler::~Sampler()
{
    stop_ = true;
    thread_.join();
}

} // namespace hubservice
