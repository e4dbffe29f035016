/* Peers of the hub service that the tests play themselves, below hxcli and libcurl: one
 * connection that writes and reads raw HTTP (over the Unix socket, or TCP under TLS with a
 * client certificate), and a swarm of connections that a hostile peer keeps up. Every wait is
 * bounded. */
#ifndef TESTS_HUBSERVICE_HUBSERVICE_PEERS_H
#define TESTS_HUBSERVICE_HUBSERVICE_PEERS_H

#include "tests/support/hubdaemon.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace hubservice
{

/* "POST PATH HTTP/1.1" with `body` and a Content-Length; `close`: with Connection: close. */
std::string postRequest(const std::string &path, const std::string &body, bool close = false);

/* The port of a location https://HOST:PORT. */
int portOf(const std::string &location);

/* A client TLS context with `client`'s certificate and key that trusts `certificates`' CA;
 * freed with SSL_CTX_free. Null (and a failure) when it cannot be made. */
SSL_CTX *clientContext(const hxtest::Certificates &certificates,
                       const hxtest::Certificates::Pair &client);

class Connection
{
public:
    /* Connects to the Unix socket `path`. */
    static std::unique_ptr<Connection> toUnix(const std::string &path);
    /* Connects from `source` to 127.0.0.1:`port` and makes the TLS handshake with `context`. */
    static std::unique_ptr<Connection> toTls(int port, SSL_CTX *context,
                                             const std::string &source = "127.0.0.1");
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    /* Whether it is connected (and its handshake made); why() says why not. */
    bool ok() const { return fd_ >= 0 && why_.empty(); }
    const std::string &why() const { return why_; }

    /* Writes `bytes` while it reads what comes back, until the server ends the connection,
     * `enough` bytes have come or `bound` passes: what came back. */
    std::string exchange(const std::string &bytes, std::chrono::milliseconds bound,
                         std::size_t enough = static_cast<std::size_t>(-1));
    /* Whether the server ended the connection during the last exchange (EOF or a reset). */
    bool ended() const { return ended_; }
    /* Whether the last exchange ended in a reset rather than an orderly end. */
    bool wasReset() const { return reset_; }

    /* Ends the connection with a reset (TCP RST) instead of an orderly close. */
    void reset();

private:
    Connection() = default;

    int fd_ = -1;
    SSL *ssl_ = nullptr;
    std::string why_;
    bool ended_ = false;
    bool reset_ = false;
};

/* Connections that a hostile peer keeps up against the service, from a thread of the test,
 * until the swarm is destroyed or its bound passes: each one the server closes is made anew
 * after `interval`. */
class Swarm
{
public:
    enum class Kind {
        kSilent,  /* connects and sends nothing */
        kTrickle, /* sends `payload` a byte at a time, one every `interval`, again and again */
        kRepeat,  /* sends `payload`, and again each time an answer came, until closed */
    };
    struct Target {
        std::string unixPath; /* a Unix socket; else TCP to 127.0.0.1:port */
        int port = 0;
        std::string source = "127.0.0.2";      /* the TCP connections' own address */
        SSL_CTX *tls = nullptr;                /* TCP: the handshake is made first with it */
        uid_t asUser = static_cast<uid_t>(-1); /* Unix: connect as this user (needs root) */
    };

    Swarm(Target target, Kind kind, std::size_t connections, std::string payload,
          std::chrono::milliseconds interval, std::chrono::seconds bound);
    ~Swarm();
    Swarm(const Swarm &) = delete;
    Swarm &operator=(const Swarm &) = delete;

    /* Waits, up to `bound`, until `count` connections have been made: false when they have
     * not (why() may say why). */
    bool waitForConnects(long count, std::chrono::seconds bound) const;
    long connects() const { return connects_; }
    /* Connections the server ended. */
    long ended() const { return ended_; }
    std::string why() const;

private:
    struct Slot;
    void run();

    Target target_;
    Kind kind_;
    std::size_t count_;
    std::string payload_;
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point end_;
    std::atomic<bool> stop_{false};
    std::atomic<long> connects_{0}, ended_{0};
    std::atomic<bool> failed_{false};
    std::string why_; /* set once, before failed_ */
    std::thread thread_;
};

/* The peaks of a running hxhubd's threads and resident memory, read every few milliseconds
 * by a thread of the test until it is destroyed. */
class Sampler
{
public:
    explicit Sampler(const hxtest::HubDaemon &daemon);
    ~Sampler();
    Sampler(const Sampler &) = delete;
    Sampler &operator=(const Sampler &) = delete;

    int peakThreads() const { return peakThreads_; }
    long peakResidentKiB() const { return peakKiB_; }

private:
    const hxtest::HubDaemon &daemon_;
    std::atomic<bool> stop_{false};
    std::atomic<int> peakThreads_{0};
    std::atomic<long> peakKiB_{0};
    std::thread thread_;
};

} // namespace hubservice

#endif
