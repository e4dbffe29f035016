/*
 * Runs the service's accept loop and its pool of connection threads. The thread in run() polls a
 * signalfd and the listeners, and puts each accepted socket into a queue guarded by a mutex;
 * worker threads take sockets from it and serve each one to its end. On a stop signal the same
 * thread closes the listeners, drops what is still queued, makes the stop pipe readable for the
 * connections being served and joins the workers. The stop signals must be blocked before any of
 * this starts.
 */
#include "platform/hub/service/hubdaemon.h"

#include "platform/hub/service/hubpeer.h"
#include "platform/hub/service/hubprotocol.h"
#include "platform/hub/service/hubsockettransport.h"

#include <openssl/ssl.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace hub
{

namespace
{

/* One accepted connection waiting for a thread. */
struct Accepted {
    // Non-blocking. Until a worker takes the entry, the queue is responsible for the descriptor
    // and stop() closes it.
    int fd;
    ListenKind kind;
    std::string listener;
};

// Used in one order: start(), then run() if that succeeded. run() ends in stop(), which joins the
// workers, so the destructor has just descriptors and the TLS context to release.
class Daemon
{
public:
    Daemon(DaemonSettings &settings, const ServiceLog &log) : settings_(settings), log_(log) {}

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
        // The context is made at the first TLS listener and shared by the others; without a TLS
        // listener the TLS files are not used.
        for (const Listener &listener : settings_.listeners)
            if (listener.kind() == ListenKind::kTls && tls_ == nullptr)
                if (hx::Status status = makeServerContext(settings_.tls, tls_); !status.ok())
                    return status;
        if (pipe2(stopPipe_, O_CLOEXEC) != 0)
            return hx::Status::failure(std::string("pipe: ") + std::strerror(errno));
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGINT);
        // A signalfd reports only signals that are blocked. Without blockStopSignals() beforehand,
        // SIGTERM would take its default action and end the process at once.
        signals_ = signalfd(-1, &stopSignals, SFD_CLOEXEC);
        if (signals_ < 0)
            return hx::Status::failure(std::string("signalfd: ") + std::strerror(errno));
        return hx::Status();
    }

    /* Accepts until a stop signal, then stops as the header says. */
    void run()
    {
        std::vector<pollfd> fds;
        // Slot 0 is the signalfd and slot i is listener i - 1, so slot 3 belongs to listeners[2].
        // The loop below relies on this order.
        fds.push_back({signals_, POLLIN, 0});
        for (const Listener &listener : settings_.listeners)
            fds.push_back({listener.fd(), POLLIN, 0});
        while (!stopping_) {
            if (poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                log_(std::string("poll: ") + std::strerror(errno) + "; stopping");
                break;
            }
            // Looked at before the listeners, so a stop signal wins over connections that became
            // ready in the same wakeup.
            if (fds[0].revents & POLLIN) {
                signalfd_siginfo signal;
                if (read(signals_, &signal, sizeof signal) == sizeof signal)
                    log_(std::string("stopping on ") +
                         strsignal(static_cast<int>(signal.ssi_signo)));
                break;
            }
            for (std::size_t i = 1; i < fds.size(); ++i)
                if (fds[i].revents & POLLIN)
                    acceptOn(settings_.listeners[i - 1]);
        }
        stop();
    }

private:
    void acceptOn(const Listener &listener)
    {
        // Takes every connection waiting on the listener until accept4 reports EAGAIN, which
        // requires the listening socket to be non-blocking.
        for (;;) {
            const int fd = accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                // These four are ordinary: nothing is left to accept, a signal came in between, or
                // the peer gave up first. The next poll reports whatever still waits.
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                    errno != ECONNABORTED)
                    log_("accept on " + listener.name() + ": " + std::strerror(errno));
                return;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            // Queued connections count as well as served ones: with a limit of 4, three busy and
            // one queued refuse the next. The lock is dropped before refusing, so logging and
            // sending do not hold up the workers.
            if (queue_.size() + busy_ >= settings_.limits.maxConnections) {
                lock.unlock();
                refuseBusy(fd, listener);
                continue;
            }
            queue_.push_back({fd, listener.kind(), listener.name()});
            if (idle_ == 0 && threads_.size() < settings_.limits.maxConnections)
                threads_.emplace_back([this] { work(); });
            lock.unlock();
            ready_.notify_one();
        }
    }

    /* Past the connection limit: a Unix peer is told so in HTTP; over TLS, before any
     * handshake, the connection can only be closed. */
    void refuseBusy(int fd, const Listener &listener)
    {
        log_("refused a connection on " + listener.name() + ": " +
             std::to_string(settings_.limits.maxConnections) + " connections are served already");
        if (listener.kind() == ListenKind::kUnix) {
            // Content-Length must match the body by hand: "too many connections" is 20 bytes and
            // the two line ends add 4, which makes 24.
            static const std::string busy =
                "HTTP/1.1 503 Service Unavailable\r\nServer: hxhubd\r\n" +
                std::string(kHubStatusField) + ": " + std::to_string(kUnreachable) +
                "\r\nContent-Type: text/plain\r\nContent-Length: 24\r\nConnection: close\r\n\r\n"
                "too many connections\r\n\r\n";
            // This runs on the accepting thread, so it must not wait for a slow peer.
            if (send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                /* best effort: the peer sees the connection close either way */
            }
        }
        close(fd);
    }

    void work()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++idle_;
            // stop() empties the queue under the same lock that sets stopping_, so an empty queue
            // after this wait means that the service is stopping.
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty())
                return;
            Accepted next = queue_.front();
            queue_.pop_front();
            // Raised under the lock that covered the pop, so the sum acceptOn checks does not dip
            // while a connection changes hands.
            ++busy_;
            lock.unlock();
            serve(next);
            lock.lock();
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
    void serve(const Accepted &accepted)
    {
        HubConnection hub(settings_.hub);
        Peer peer;
        if (accepted.kind == ListenKind::kUnix) {
            SocketTransport transport(accepted.fd);
            long pid = 0;
            hx::Status status = unixPeerUser(accepted.fd, peer.user, pid);
            peer.address = accepted.listener + "(pid " + std::to_string(pid) + ")";
            if (!status.ok())
                log_("connection on " + peer.address + " has no user: " + status.message());
            serveConnection(transport, peer, hub, settings_.limits, stopPipe_[0], log_);
            return;
        }
        TlsTransport transport(accepted.fd, tls_);
        peer.address = tcpPeerAddress(accepted.fd);
        // The handshake runs on the worker, so a slow peer uses up one connection's place but does
        // not delay the accepting thread.
        const Io shaken = transport.handshake(ServiceClock::now() + settings_.limits.readTimeout);
        if (shaken != Io::kDone) {
            log_("refused " + peer.address + ": TLS handshake " +
                 (shaken == Io::kTimedOut ? std::string("not finished in time")
                  : shaken == Io::kClosed ? std::string("ended by the peer")
                                          : "failed: " + transport.failure()));
            return;
        }
        peer.user = transport.peerUser();
        // The connection goes on without a user, so that authorize() can refuse its requests with
        // a status the peer can read.
        if (peer.user.empty())
            log_("connection from " + peer.address + " has no user: " + transport.failure());
        serveConnection(transport, peer, hub, settings_.limits, stopPipe_[0], log_);
    }

    void stop()
    {
        for (Listener &listener : settings_.listeners)
            listener.close();
        // The threads are moved out under the lock and joined without it, because each worker
        // needs the mutex to finish.
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the mutex so that a worker about to wait cannot miss both the flag and the
            // notification.
            stopping_ = true;
            for (const Accepted &waiting : queue_)
                close(waiting.fd);
            queue_.clear();
            threads.swap(threads_);
        }
        /* Never read: once written, the pipe stays readable for every connection's wait. */
        if (write(stopPipe_[1], "x", 1) != 1)
            log_(std::string("cannot signal the connections to stop: ") + std::strerror(errno));
        // Wakes the idle workers; the busy ones learn of the stop through the pipe.
        ready_.notify_all();
        for (std::thread &thread : threads)
            thread.join();
    }

    DaemonSettings &settings_;
    const ServiceLog &log_;
    SSL_CTX *tls_ = nullptr;
    // [0] is handed to every connection to poll, [1] is written once by stop().
    int stopPipe_[2] = {-1, -1};
    int signals_ = -1;

    // Guards the queue, the thread list, both counters and stopping_. run() reads stopping_
    // without it, which is sound because the same thread writes it.
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Accepted> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    std::size_t busy_ = 0;
    bool stopping_ = false;
};

} // namespace

void blockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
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
