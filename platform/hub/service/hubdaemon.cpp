#include "platform/hub/service/hubdaemon.h"

#include "platform/hub/core/hubuser.h"
#include "platform/hub/service/hubnotify.h"
#include "platform/hub/service/hubpeer.h"
#include "platform/hub/service/hubprotocol.h"
#include "platform/hub/service/hubsockettransport.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace hub
{

namespace
{

/* The signals the daemon reads from its signalfd, blocked in every thread: the stop
 * signals and SIGHUP. */
sigset_t handledSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    return signals;
}

/* How long a listener is left alone after the process ran out of descriptors. */
constexpr std::chrono::milliseconds kOutOfDescriptorsPause{100};
/* Refusals at the door logged one by one in a second; past them, one line counts the rest. */
constexpr int kRefusalsLoggedPerSecond = 10;
/* Connections accepted from one listener before the others and the handshakes have a turn. */
constexpr int kAcceptsAtOnce = 64;

/* One accepted connection whose peer is known, waiting for a thread. */
struct Accepted {
    std::unique_ptr<Transport> transport;
    ListenKind kind = ListenKind::kUnix;
    std::string peerKey; /* what the limits per peer count by */
    std::string address; /* for the log */
    uid_t uid = 0;       /* kUnix */
    bool hasUid = false;
    std::string user;          /* kTls: the certificate's user, "" for none */
    std::string noUser;        /* kTls: why there is none */
    bool unidentified = false; /* counted as a connection without a user */
};

/* One TLS connection in its handshake, which the accepting thread advances. */
struct Handshake {
    std::unique_ptr<TlsTransport> transport;
    ServiceClock::time_point deadline;
    short events = POLLIN;
    std::string peerKey;
    std::string address;
};

/* A peer's connections: served (or waiting for a thread) and in their handshake. */
struct PeerCount {
    std::size_t served = 0;
    std::size_t handshakes = 0;
};

class Daemon
{
public:
    Daemon(DaemonSettings &settings, const ServiceLog &log)
        : settings_(settings), limits_(settings.limits), log_(log)
    {
    }

    ~Daemon()
    {
        // The members start at -1 or null, so this also cleans up after a start() that failed
        // halfway.
        for (int fd : stopPipe_)
            if (fd >= 0)
                close(fd);
        if (signals_ >= 0)
            close(signals_);
        if (tls_ != nullptr)
            SSL_CTX_free(tls_);
    }

    hx::Status start()
    {
        for (const Listener &listener : settings_.listeners)
            if (listener.kind() == ListenKind::kTls && tls_ == nullptr)
                if (hx::Status status = makeServerContext(settings_.tls, tls_); !status.ok())
                    return status;
        if (pipe2(stopPipe_, O_CLOEXEC) != 0)
            return hx::Status::failure(std::string("pipe: ") + std::strerror(errno));
        const sigset_t signals = handledSignals();
        signals_ = signalfd(-1, &signals, SFD_CLOEXEC);
        if (signals_ < 0)
            return hx::Status::failure(std::string("signalfd: ") + std::strerror(errno));
        pausedUntil_.assign(settings_.listeners.size(), ServiceClock::time_point());
        return hx::Status();
    }

    /* Accepts and advances the TLS handshakes until a stop signal, then stops as the header
     * says. */
    void run()
    {
        std::vector<pollfd> fds;
        for (;;) {
            const ServiceClock::time_point now = ServiceClock::now();
            ServiceClock::time_point wake = ServiceClock::time_point::max();
            fds.clear();
            fds.push_back({signals_, POLLIN, 0});
            for (std::size_t i = 0; i < settings_.listeners.size(); ++i) {
                const bool paused = pausedUntil_[i] > now;
                fds.push_back({paused ? -1 : settings_.listeners[i].fd(), POLLIN, 0});
                if (paused)
                    wake = std::min(wake, pausedUntil_[i]);
            }
            for (const Handshake &handshake : handshakes_) {
                fds.push_back({handshake.transport->fd(), handshake.events, 0});
                wake = std::min(wake, handshake.deadline);
            }
            if (suppressed_ > 0)
                wake = std::min(wake, refusalSecond_ + std::chrono::seconds(1));
            int timeout = -1;
            if (wake != ServiceClock::time_point::max()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now);
                timeout = left.count() <= 0            ? 0
                          : left.count() >= 0x7fffffff ? 0x7fffffff
                                                       : static_cast<int>(left.count()) + 1;
            }
            if (poll(fds.data(), fds.size(), timeout) < 0) {
                if (errno == EINTR)
                    continue;
                log_(std::string("poll: ") + std::strerror(errno) + "; stopping");
                break;
            }
            if ((fds[0].revents & POLLIN) && stopSignalled())
                break;
            /* The handshakes first, those polled this time being the first ones of the list. */
            const std::size_t polled = fds.size() - 1 - settings_.listeners.size();
            advanceHandshakes(fds.data() + 1 + settings_.listeners.size(), polled);
            for (std::size_t i = 0; i < settings_.listeners.size(); ++i)
                if (fds[1 + i].revents & POLLIN)
                    acceptOn(i);
            logSuppressedRefusals(false);
        }
        if (hx::Status told = notifyServiceManager("STOPPING=1"); !told.ok())
            log_(told.message());
        stop();
    }

private:
    /* Reads the signal that came: true for a stop, which it logs. SIGHUP, which asks a
     * daemon to reopen its log, is logged and ignored: the log is standard error, which the
     * service manager or the shell that started hxhubd holds. */
    bool stopSignalled()
    {
        signalfd_siginfo signal;
        if (read(signals_, &signal, sizeof signal) != sizeof signal)
            return false;
        const int number = static_cast<int>(signal.ssi_signo);
        if (number == SIGHUP) {
            log_("SIGHUP ignored: the log is standard error, there is no log file to reopen");
            return false;
        }
        log_(std::string("stopping on ") + strsignal(number));
        return true;
    }

    /* The accepted connections of listener `index`, each admitted or refused at once. */
    void acceptOn(std::size_t index)
    {
        const Listener &listener = settings_.listeners[index];
        for (int accepted = 0; accepted < kAcceptsAtOnce; ++accepted) {
            const int fd = accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    /* The connection waits in the backlog; the listener stays readable, so it
                     * is left alone for a moment instead of being polled in a busy loop. */
                    refusal(Refusal::kLimit,
                            "cannot accept on " + listener.name() + ": " + std::strerror(errno));
                    pausedUntil_[index] = ServiceClock::now() + kOutOfDescriptorsPause;
                } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                           errno != ECONNABORTED) {
                    log_("accept on " + listener.name() + ": " + std::strerror(errno));
                }
                return;
            }
            if (listener.kind() == ListenKind::kUnix)
                admitUnix(fd, listener);
            else
                beginHandshake(fd, listener);
        }
    }

    /* A Unix peer's credentials are known at once: it is served, or refused with 503. */
    void admitUnix(int fd, const Listener &listener)
    {
        Accepted accepted;
        accepted.kind = ListenKind::kUnix;
        long pid = 0;
        accepted.hasUid = unixPeerCredentials(fd, accepted.uid, pid).ok();
        accepted.peerKey = accepted.hasUid ? "user " + std::to_string(accepted.uid) : "user ?";
        accepted.address = listener.name() + "(pid " + std::to_string(pid) + ")";
        std::unique_lock<std::mutex> lock(mutex_);
        const std::string why = servedRefusal(accepted.peerKey, true);
        if (!why.empty()) {
            lock.unlock();
            refusal(Refusal::kLimit, "refused a connection on " + accepted.address + ": " + why);
            refuseUnix(fd, why);
            return;
        }
        accepted.transport = std::make_unique<SocketTransport>(fd);
        enqueue(std::move(accepted), lock);
    }

    /* A TLS connection begins its handshake, within the handshakes' own bounds. */
    void beginHandshake(int fd, const Listener &listener)
    {
        Handshake handshake;
        handshake.address = tcpPeerAddress(fd);
        handshake.peerKey = "address " + tcpPeerHost(fd);
        std::string why;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const PeerCount &peer = peers_[handshake.peerKey];
            if (served_ >= limits_.maxConnections)
                why = std::to_string(limits_.maxConnections) + " connections are served already";
            else if (handshakes_.size() >= limits_.maxHandshakes)
                why =
                    std::to_string(limits_.maxHandshakes) + " TLS handshakes are under way already";
            else if (peer.handshakes >= limits_.maxPeerHandshakes)
                why = "its address has " + std::to_string(peer.handshakes) +
                      " TLS handshakes under way already";
            else if (peer.served + peer.handshakes >= limits_.maxPeerConnections)
                why = "its address has " + std::to_string(peer.served + peer.handshakes) +
                      " connections already";
            if (why.empty())
                ++peers_[handshake.peerKey].handshakes;
            else
                forgetIfUnused(handshake.peerKey);
        }
        if (!why.empty()) {
            /* Before the handshake nothing can be said to the peer: the connection is closed. */
            refusal(Refusal::kLimit,
                    "refused " + handshake.address + " on " + listener.name() + ": " + why);
            close(fd);
            return;
        }
        handshake.transport = std::make_unique<TlsTransport>(fd, tls_);
        handshake.deadline = ServiceClock::now() + limits_.handshakeTimeout;
        handshakes_.push_back(std::move(handshake));
        /* The peer's first flight may be here already. */
        advance(handshakes_.back());
        if (handshakes_.back().transport == nullptr)
            handshakes_.pop_back();
    }

    /* Steps the handshakes whose sockets are ready (the first `polled` of the list, with
     * `fds` their poll results) and ends those past their deadline. */
    void advanceHandshakes(const pollfd *fds, std::size_t polled)
    {
        const ServiceClock::time_point now = ServiceClock::now();
        for (std::size_t i = 0; i < handshakes_.size(); ++i) {
            Handshake &handshake = handshakes_[i];
            if (i < polled && fds[i].revents != 0)
                advance(handshake);
            if (handshake.transport != nullptr && now >= handshake.deadline)
                endHandshake(handshake, "refused " + handshake.address +
                                            ": TLS handshake not finished in time");
        }
        handshakes_.erase(std::remove_if(handshakes_.begin(), handshakes_.end(),
                                         [](const Handshake &h) { return h.transport == nullptr; }),
                          handshakes_.end());
    }

    /* One step of `handshake`; once it ends, its transport is gone (handed on or closed). */
    void advance(Handshake &handshake)
    {
        switch (handshake.transport->stepHandshake()) {
        case TlsTransport::Step::kWantRead: handshake.events = POLLIN; return;
        case TlsTransport::Step::kWantWrite: handshake.events = POLLOUT; return;
        case TlsTransport::Step::kClosed:
            endHandshake(handshake, "refused " + handshake.address +
                                        ": TLS handshake ended by "
                                        "the peer");
            return;
        case TlsTransport::Step::kFailed:
            endHandshake(handshake, "refused " + handshake.address + ": TLS handshake failed: " +
                                        handshake.transport->failure());
            return;
        case TlsTransport::Step::kDone: break;
        }
        Accepted accepted;
        accepted.kind = ListenKind::kTls;
        accepted.peerKey = handshake.peerKey;
        accepted.address = handshake.address;
        accepted.user = handshake.transport->peerUser();
        if (accepted.user.empty())
            accepted.noUser = handshake.transport->failure();
        std::unique_lock<std::mutex> lock(mutex_);
        --peers_[accepted.peerKey].handshakes;
        const std::string why = servedRefusal(accepted.peerKey, false);
        const std::string reserve = why.empty() && accepted.user.empty() ? reserveRefusal() : "";
        if (!why.empty() || !reserve.empty()) {
            forgetIfUnused(accepted.peerKey);
            lock.unlock();
            refusal(Refusal::kLimit,
                    "refused " + accepted.address + ": " + (why.empty() ? reserve : why));
            /* After the handshake the refusal can be told, if the socket takes it at once. */
            const std::string busy = busyResponse(why.empty() ? reserve : why);
            handshake.transport->writeAll(busy.data(), busy.size(), ServiceClock::now());
            handshake.transport.reset();
            return;
        }
        accepted.unidentified = accepted.user.empty();
        unidentified_ += accepted.unidentified;
        accepted.transport = std::move(handshake.transport);
        enqueue(std::move(accepted), lock);
    }

    void endHandshake(Handshake &handshake, const std::string &line)
    {
        refusal(Refusal::kIdentity, line);
        handshake.transport.reset();
        std::lock_guard<std::mutex> lock(mutex_);
        --peers_[handshake.peerKey].handshakes;
        forgetIfUnused(handshake.peerKey);
    }

    /* Why a new served connection of `peerKey` is refused; "" when it is not. Called with
     * the lock held; `newPeer`: the connection is not counted for its peer yet. */
    std::string servedRefusal(const std::string &peerKey, bool newPeer)
    {
        if (served_ >= limits_.maxConnections)
            return std::to_string(limits_.maxConnections) + " connections are served already";
        if (newPeer) {
            const PeerCount &peer = peers_[peerKey];
            if (peer.served + peer.handshakes >= limits_.maxPeerConnections) {
                forgetIfUnused(peerKey);
                return "its " + peerKey + " has " + std::to_string(limits_.maxPeerConnections) +
                       " connections already";
            }
        }
        return std::string();
    }

    /* Why a connection that established no user is refused; "" when it is not. Called with
     * the lock held. */
    std::string reserveRefusal() const
    {
        const std::size_t open =
            limits_.maxConnections - std::min(limits_.maxConnections, limits_.reservedConnections);
        if (unidentified_ >= open)
            return "it established no user, and the places left are kept for those that did";
        return std::string();
    }

    void forgetIfUnused(const std::string &peerKey)
    {
        const auto at = peers_.find(peerKey);
        if (at != peers_.end() && at->second.served == 0 && at->second.handshakes == 0)
            peers_.erase(at);
    }

    /* Counts `accepted` as served and hands it to a thread. Called with the lock held. */
    void enqueue(Accepted accepted, std::unique_lock<std::mutex> &lock)
    {
        ++served_;
        ++peers_[accepted.peerKey].served;
        queue_.push_back(std::move(accepted));
        if (queue_.size() > idle_ && threads_.size() < limits_.maxConnections) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error &e) {
                /* The threads there are serve it in turn; with none, it is refused. */
                if (threads_.empty()) {
                    Accepted refused = std::move(queue_.back());
                    queue_.pop_back();
                    release(refused);
                    lock.unlock();
                    metrics_.refusal(Refusal::kLimit);
                    log_(std::string("refused a connection: no thread can be started: ") +
                         e.what());
                    return;
                }
            }
        }
        lock.unlock();
        ready_.notify_one();
    }

    /* Uncounts a connection that has ended. Called with the lock held. */
    void release(const Accepted &accepted)
    {
        --served_;
        --peers_[accepted.peerKey].served;
        forgetIfUnused(accepted.peerKey);
        if (accepted.unidentified)
            --unidentified_;
    }

    static std::string busyResponse(const std::string &why)
    {
        const std::string body = "too many connections: " + why + "\n";
        return "HTTP/1.1 503 Service Unavailable\r\nServer: hxhubd\r\n" +
               std::string(kHubStatusField) + ": " + std::to_string(kUnreachable) +
               "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    /* A Unix peer past a limit is told so in HTTP, if its socket takes it at once. */
    static void refuseUnix(int fd, const std::string &why)
    {
        const std::string busy = busyResponse(why);
        if (send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
            /* best effort: the peer sees the connection close either way */
        }
        close(fd);
    }

    /* A refusal at the door: logged, but past kRefusalsLoggedPerSecond in a second only
     * counted, so that a flood of connections does not flood the log. */
    void refusal(Refusal reason, const std::string &line)
    {
        metrics_.refusal(reason);
        logSuppressedRefusals(false);
        if (refusalsThisSecond_ < kRefusalsLoggedPerSecond) {
            ++refusalsThisSecond_;
            log_(line);
        } else {
            ++suppressed_;
        }
    }

    void logSuppressedRefusals(bool now)
    {
        const ServiceClock::time_point at = ServiceClock::now();
        if (!now && at - refusalSecond_ < std::chrono::seconds(1))
            return;
        if (suppressed_ > 0)
            log_("refused " + std::to_string(suppressed_) +
                 " more connections in the last second (not logged one by one)");
        suppressed_ = 0;
        refusalsThisSecond_ = 0;
        refusalSecond_ = at;
    }

    void work()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++idle_;
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty())
                return;
            Accepted next = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
            lock.unlock();
            serve(next);
            next.transport.reset(); /* closed before it is uncounted */
            lock.lock();
            release(next);
            --busy_;
            if (busy_ == 0 && queue_.empty()) {
                lock.unlock();
                /* The last connection has ended: what the requests grew the heap to goes back
                 * to the system, so the service's memory at rest follows what it keeps, not
                 * its busiest moment. */
                malloc_trim(0);
            }
        }
    }

    /* Each connection opens the hub anew and closes it at its end: a thread kept idle then
     * holds no page cache, so the service's memory follows the connections it serves. */
    void serve(Accepted &accepted)
    {
        Peer peer;
        peer.address = accepted.address;
        if (accepted.kind == ListenKind::kUnix) {
            hx::Status named = accepted.hasUid ? userName(accepted.uid, peer.user)
                                               : hx::Status::failure("its credentials are unknown");
            if (!named.ok()) {
                log_("connection on " + peer.address + " has no user: " + named.message());
                std::unique_lock<std::mutex> lock(mutex_);
                const std::string why = reserveRefusal();
                if (!why.empty()) {
                    lock.unlock();
                    metrics_.refusal(Refusal::kLimit);
                    log_("refused a connection on " + peer.address + ": " + why);
                    const std::string busy = busyResponse(why);
                    accepted.transport->writeAll(busy.data(), busy.size(),
                                                 ServiceClock::now() + limits_.writeTimeout);
                    accepted.transport->endAndDrain(ServiceClock::now() + limits_.drainTimeout,
                                                    limits_.drainBytes);
                    return;
                }
                accepted.unidentified = true;
                ++unidentified_;
            }
        } else {
            peer.user = accepted.user;
            if (peer.user.empty())
                log_("connection from " + peer.address + " has no user: " + accepted.noUser);
        }
        HubConnection hub(settings_.hub);
        metrics_.connectionOpened();
        serveConnection(*accepted.transport, peer, hub, limits_, stopPipe_[0], log_,
                        settings_.metrics ? &metrics_ : nullptr);
        metrics_.connectionClosed();
    }

    void stop()
    {
        for (Listener &listener : settings_.listeners)
            listener.close();
        handshakes_.clear();
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            queue_.clear();
            threads.swap(threads_);
        }
        /* Never read: once written, the pipe stays readable for every connection's wait. */
        if (write(stopPipe_[1], "x", 1) != 1)
            log_(std::string("cannot signal the connections to stop: ") + std::strerror(errno));
        ready_.notify_all();
        for (std::thread &thread : threads)
            thread.join();
        logSuppressedRefusals(true);
    }

    DaemonSettings &settings_;
    const ServiceLimits &limits_;
    const ServiceLog &log_;
    ServiceMetrics metrics_;
    SSL_CTX *tls_ = nullptr;
    // [0] is handed to every connection to poll, [1] is written once by stop().
    int stopPipe_[2] = {-1, -1};
    int signals_ = -1;

    /* The accepting thread's own. */
    std::vector<Handshake> handshakes_;
    std::vector<ServiceClock::time_point> pausedUntil_;
    ServiceClock::time_point refusalSecond_;
    int refusalsThisSecond_ = 0;
    long suppressed_ = 0;

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Accepted> queue_;
    std::vector<std::thread> threads_;
    std::map<std::string, PeerCount> peers_;
    std::size_t served_ = 0;       /* waiting for a thread or served */
    std::size_t unidentified_ = 0; /* of them, without a user */
    std::size_t idle_ = 0;
    std::size_t busy_ = 0;
    bool stopping_ = false;
};

} // namespace

void blockStopSignals()
{
    const sigset_t signals = handledSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

hx::Status runDaemon(DaemonSettings &settings, const ServiceLog &log,
                     const std::function<void()> &ready)
{
    Daemon daemon(settings, log);
    if (hx::Status status = daemon.start(); !status.ok())
        return status;
    // The listeners are listening already, so a peer that connects before run() first polls waits
    // in the backlog.
    ready();
    daemon.run();
    return hx::Status();
}

} // namespace hub
