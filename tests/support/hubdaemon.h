/*
 * hxhubd run by the tests: started on a hub file with the listeners a test asks for (ports
 * picked by the system, loopback only), its bound addresses read from what it prints, and
 * stopped when the test is done, also after a failure. And the throwaway certificates its TLS
 * listener and the clients use, made with the openssl program.
 */
#ifndef TESTS_SUPPORT_HUBDAEMON_H
#define TESTS_SUPPORT_HUBDAEMON_H

#include "tests/support/process.h"
#include "tests/support/scratchdir.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace hxtest
{

/* A CA of its own, a server certificate for localhost and 127.0.0.1 and a client
 * certificate for the test's user, in a scratch directory; more on request. Failures fail
 * the test. */
class Certificates
{
public:
    Certificates();

    struct Pair {
        std::string certificate;
        std::string key;
    };

    const std::string &ca() const { return ca_; }
    const Pair &server() const { return server_; }
    const Pair &client() const { return client_; }

    /* A client certificate with subject common name `user`, signed by this CA, or by a CA of
     * its own when `otherCa`; `expired`: its validity ended before it began. */
    Pair makeClient(const std::string &user, bool otherCa = false, bool expired = false);
    /* A server certificate signed by this CA for the name `name` only. */
    Pair makeServer(const std::string &name);
    /* A client certificate of this CA whose subject is `subject`, in openssl's notation
     * ("/O=hx/CN=a/CN=b"; "" for an empty subject, with the bytes of the names as given). */
    Pair makeClientWithSubject(const std::string &subject);

    /* HX_TLS_CERT, HX_TLS_KEY and HX_TLS_CA for `client`. */
    Environment environment(const Pair &client) const;
    Environment environment() const { return environment(client_); }

private:
    Pair make(const std::string &name, const std::string &subject, const std::string &extensions,
              const std::string &caName, int days);

    ScratchDir dir_;
    std::string ca_;
    Pair server_, client_;
    int made_ = 0;
};

class HubDaemon
{
public:
    struct Options {
        Options(std::string hubFile, bool unix = true, const Certificates *certificates = nullptr,
                const Certificates::Pair *serverPair = nullptr, std::vector<std::string> extra = {})
            : hub(std::move(hubFile)), unixSocket(unix), tls(certificates), server(serverPair),
              extraArgs(std::move(extra))
        {
        }
        std::string hub;
        bool unixSocket = true;
        const Certificates *tls = nullptr;          /* listen on tls://127.0.0.1:0 with these */
        const Certificates::Pair *server = nullptr; /* the server's pair; tls's by default */
        std::vector<std::string> extraArgs;
        Environment env;
        /* Descriptors handed over as systemd does (LISTEN_FDS, LISTEN_PID): as 3, 4, ... */
        std::vector<int> handOver;
    };

    /* Starts hxhubd and waits (bounded) until it is ready; a failure fails the test. */
    explicit HubDaemon(const Options &options);
    /* Stops it unless it has stopped. */
    ~HubDaemon();
    HubDaemon(const HubDaemon &) = delete;
    HubDaemon &operator=(const HubDaemon &) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    /* The client locations of its listeners: unix:PATH and https://127.0.0.1:PORT. */
    const std::string &unixLocation() const { return unix_; }
    const std::string &tlsLocation() const { return tls_; }
    /* The Unix socket's path. */
    std::string socketPath() const { return unix_.substr(5); }

    /* SIGTERM, then waits (bounded; SIGKILL past it): its exit code, -1 when it did not
     * exit of itself. */
    int stop();
    /* SIGKILL, and waits. */
    void kill();
    /* Starts it again on the same listeners' addresses (the same socket path, the same port). */
    void restart();

    /* What it wrote on standard error so far. */
    std::string log() const;
    /* Its resident memory now, KiB (VmRSS); -1 when it cannot be read. */
    long residentKiB() const;
    /* Its open descriptors now (the entries of /proc/PID/fd); -1 when they cannot be read. */
    int openDescriptors() const;
    /* Its threads now (Threads of /proc/PID/status); -1 when they cannot be read. */
    int threads() const;
    /* Its resident memory at rest, KiB: once it holds at most `atRest` descriptors (every
     * connection, and the hub each opened, closed), the lowest VmRSS read until it has not
     * fallen for 200 ms, so that what it gives back after its last connection is seen.
     * Bounded by 10 s in all; -1 when it cannot be read. */
    long restingResidentKiB(int atRest) const;

private:
    void start(const std::vector<std::string> &listens);
    long statusField(const char *name) const;

    Options options_;
    ScratchDir dir_;
    pid_t pid_ = -1;
    std::string unix_, tls_;
    int starts_ = 0;
};

/* A socket file at `path` that nothing listens on: what a stopped hxhubd may leave, and a
 * connection to it is refused. Fails the test when it cannot be made. */
void makeStaleSocket(const std::string &path);

/* The built hxhubd. */
const char *hxhubdPath();

/* Runs hxhubd with `args` (and `handOver` as in HubDaemon::Options) to its end, which must
 * come within `bound` (past it, it is killed and the test fails): for the command lines and
 * setups it refuses. */
Result runHxhubd(const std::vector<std::string> &args, const Environment &env = {},
                 const std::vector<int> &handOver = {}, int boundSeconds = 60);

} // namespace hxtest

#endif /* TESTS_SUPPORT_HUBDAEMON_H */
