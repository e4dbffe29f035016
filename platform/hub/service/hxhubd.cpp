/*
 * hxhubd: the hub as a network service (docs/hub-service.md).
 *
 *   hxhubd --hub HUB --listen ADDRESS [--listen ADDRESS...]
 *          [--cert FILE --key FILE --client-ca FILE] [LIMITS...]
 *
 * Runs in the foreground. Prints "hxhubd: listening on ADDRESS" on standard output for each
 * address it listens on (the port the system picked for port 0 included), then
 * "hxhubd: ready"; logs one line per request and per refusal on standard error. Sockets
 * handed over by systemd (LISTEN_FDS) are listened on as well. Exit status: 0 after a stop
 * by SIGTERM or SIGINT, 64 for a bad command line, 69 when the hub cannot be opened, 70
 * when a listener or the TLS files cannot be set up.
 */
#include "platform/hub/service/hubdaemon.h"
#include "platform/hub/service/hubnotify.h"

#include "platform/hub/core/hublimits.h"
#include "platform/hub/core/hublocation.h"
#include "platform/hub/storage/hubconnection.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace
{

enum ExitCode { kExitUsage = 64, kExitHubUnavailable = 69, kExitSetup = 70 };

const char kUsage[] =
    "Usage: hxhubd --hub HUB --listen ADDRESS [--listen ADDRESS...]\n"
    "              [--cert FILE --key FILE --client-ca FILE] [LIMITS...]\n"
    "\n"
    "Serves the hub HUB to hxcli over HTTP/1.1.\n"
    "  --listen unix:PATH          a Unix socket; the peer's user is its identity\n"
    "  --listen tls://ADDRESS:PORT TCP under TLS 1.2+ (port 0: any free port); the client\n"
    "                              certificate's subject common name is its identity\n"
    "  --cert FILE, --key FILE     the server's certificate chain and key (PEM)\n"
    "  --client-ca FILE            the CA certificates client certificates must chain to\n"
    "Limits (times in seconds):\n"
    "  --max-connections N (128)   --max-body BYTES (1048592) --max-header BYTES (8192)\n"
    "  --idle-timeout S (60)       --read-timeout S (10)      --write-timeout S (30)\n"
    "  --max-peer-connections N (96)  of one user (Unix socket) or one address (TCP)\n"
    "  --reserved-connections N (an eighth of --max-connections)  kept for peers whose\n"
    "                              transport names a user\n"
    "  --max-handshakes N (32)     --max-peer-handshakes N (8) --handshake-timeout S (5)\n"
    "  --drain-bytes BYTES (4194304) --drain-timeout S (2)  read after a refusal\n"
    "TLS suites, in OpenSSL's notation (default: ECDHE with AES-GCM or ChaCha20-Poly1305):\n"
    "  --ciphers LIST              TLS 1.2          --ciphersuites LIST  TLS 1.3\n"
    "  --no-metrics                GET /metrics is not served (404)\n"
    "A query's run time is bounded by HX_QUERY_TIMEOUT (seconds, default 120).\n";

/* The command line, whose words a usage error may quote: shown with their passwords masked. */
int commandLineCount = 0;
const char *const *commandLineWords = nullptr;

int usageError(const std::string &why)
{
    std::fprintf(stderr, "hxhubd: %s\n%s",
                 hub::hideCommandLinePasswords(why, commandLineCount, commandLineWords).c_str(),
                 kUsage);
    return kExitUsage;
}

/* A positive count up to 2^30; with `zero`, 0 as well. */
bool parseCount(const char *text, std::size_t &value, bool zero = false)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || (n == 0 && !zero) ||
        n > (1ULL << 30))
        return false;
    value = static_cast<std::size_t>(n);
    return true;
}

bool parseSeconds(const char *text, std::chrono::milliseconds &value)
{
    char *end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(seconds > 0) || seconds > 86400)
        return false;
    value = std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
    return true;
}

/* The sockets systemd handed over, when they are this process's (sd_listen_fds(3)). */
hx::Status adoptActivatedSockets(std::vector<hub::Listener> &listeners)
{
    const char *pid = std::getenv("LISTEN_PID");
    const char *count = std::getenv("LISTEN_FDS");
    if (pid == nullptr || count == nullptr || std::atol(pid) != static_cast<long>(getpid()))
        return hx::Status();
    char *end = nullptr;
    errno = 0;
    const long n = std::strtol(count, &end, 10);
    if (errno != 0 || end == count || *end != '\0' || n < 0 || n > 1024)
        return hx::Status::failure("LISTEN_FDS='" + std::string(count) +
                                   "' is not a number of sockets handed over");
    for (int fd = 3; fd < 3 + n; ++fd) {
        hub::Listener listener;
        if (hx::Status status = hub::Listener::adopt(fd, listener); !status.ok())
            return status;
        listeners.push_back(std::move(listener));
    }
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    return hx::Status();
}

int run(int argc, char **argv)
{
    hub::DaemonSettings settings;
    settings.limits.queryTimeout = hub::queryLimits().timeout;
    std::vector<std::string> addresses;
    bool reservedGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--no-metrics") {
            settings.metrics = false;
            continue;
        }
        if (i + 1 >= argc)
            return usageError("option " + option + " needs a value");
        const char *value = argv[++i];
        bool good = true;
        if (option == "--hub")
            settings.hub = value;
        else if (option == "--listen")
            addresses.push_back(value);
        else if (option == "--cert")
            settings.tls.certificate = value;
        else if (option == "--key")
            settings.tls.key = value;
        else if (option == "--client-ca")
            settings.tls.clientCa = value;
        else if (option == "--max-connections")
            good = parseCount(value, settings.limits.maxConnections);
        else if (option == "--max-body")
            good = parseCount(value, settings.limits.maxBodyBytes);
        else if (option == "--max-header")
            good = parseCount(value, settings.limits.maxHeaderBytes);
        else if (option == "--idle-timeout")
            good = parseSeconds(value, settings.limits.idleTimeout);
        else if (option == "--read-timeout")
            good = parseSeconds(value, settings.limits.readTimeout);
        else if (option == "--write-timeout")
            good = parseSeconds(value, settings.limits.writeTimeout);
        else if (option == "--max-peer-connections")
            good = parseCount(value, settings.limits.maxPeerConnections);
        else if (option == "--reserved-connections")
            good = reservedGiven = parseCount(value, settings.limits.reservedConnections, true);
        else if (option == "--max-handshakes")
            good = parseCount(value, settings.limits.maxHandshakes);
        else if (option == "--max-peer-handshakes")
            good = parseCount(value, settings.limits.maxPeerHandshakes);
        else if (option == "--handshake-timeout")
            good = parseSeconds(value, settings.limits.handshakeTimeout);
        else if (option == "--drain-bytes")
            good = parseCount(value, settings.limits.drainBytes);
        else if (option == "--drain-timeout")
            good = parseSeconds(value, settings.limits.drainTimeout);
        else if (option == "--ciphers")
            settings.tls.ciphers = value;
        else if (option == "--ciphersuites")
            settings.tls.ciphersuites = value;
        else
            return usageError("unknown option " + option);
        if (!good)
            return usageError("the value '" + std::string(value) + "' of " + option +
                              " is not usable");
    }
    if (settings.hub.empty())
        return usageError("no hub given (--hub HUB)");
    /* An eighth of the connections unless set. */
    if (!reservedGiven)
        settings.limits.reservedConnections = settings.limits.maxConnections / 8;
    else if (settings.limits.reservedConnections >= settings.limits.maxConnections)
        return usageError("--reserved-connections must be below --max-connections");
    if (hub::isKeywordConnectionString(settings.hub))
        return usageError(hub::kKeywordLocationRefusal);

    hub::blockStopSignals();
    if (hx::Status status = adoptActivatedSockets(settings.listeners); !status.ok()) {
        std::fprintf(stderr, "hxhubd: %s\n", status.message().c_str());
        return kExitSetup;
    }
    if (addresses.empty() && settings.listeners.empty())
        return usageError("no address to listen on (--listen ADDRESS)");

    /* The hub is opened once before any listener, so that a wrong --hub is told at once. */
    {
        hub::HubConnection probe(settings.hub);
        hub::Hub *opened = nullptr;
        hx::Status status = probe.hub(opened);
        if (status.ok())
            status = opened->checkSchema();
        if (!status.ok()) {
            std::fprintf(stderr, "hxhubd: the hub %s cannot be opened: %s\n",
                         hub::displayLocation(settings.hub).c_str(),
                         hub::hidePasswords(status.message(), settings.hub).c_str());
            return kExitHubUnavailable;
        }
    }

    bool tls = false;
    for (const std::string &text : addresses) {
        hub::ListenAddress address;
        if (hx::Status status = hub::parseListenAddress(text, address); !status.ok())
            return usageError(status.message());
        tls = tls || address.kind == hub::ListenKind::kTls;
        hub::Listener listener;
        if (hx::Status status = hub::Listener::open(address, listener); !status.ok()) {
            std::fprintf(stderr, "hxhubd: %s\n", status.message().c_str());
            return kExitSetup;
        }
        settings.listeners.push_back(std::move(listener));
    }
    for (const hub::Listener &listener : settings.listeners)
        tls = tls || listener.kind() == hub::ListenKind::kTls;
    if (tls && (settings.tls.certificate.empty() || settings.tls.key.empty() ||
                settings.tls.clientCa.empty()))
        return usageError("a tls:// address needs --cert, --key and --client-ca");

    std::mutex logLock;
    const hub::ServiceLog log = [&logLock, location = settings.hub](const std::string &line) {
        const std::string shown = hub::hidePasswords(line, location);
        std::lock_guard<std::mutex> hold(logLock);
        std::fprintf(stderr, "hxhubd: %s\n", shown.c_str());
    };
    /* Told once the TLS files are set up too, so that a listener is never announced by a
     * server that then fails. */
    hx::Status status = hub::runDaemon(settings, log, [&settings, &log] {
        for (const hub::Listener &listener : settings.listeners)
            std::printf("hxhubd: listening on %s\n", listener.name().c_str());
        std::printf("hxhubd: ready\n");
        std::fflush(stdout);
        /* Under systemd (Type=notify), the service is started once it listens. */
        if (hx::Status told = hub::notifyServiceManager("READY=1"); !told.ok())
            log(told.message());
    });
    if (!status.ok()) {
        std::fprintf(stderr, "hxhubd: %s\n",
                     hub::hidePasswords(status.message(), settings.hub).c_str());
        return kExitSetup;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    /* glibc gives each new thread an arena of its own, up to eight per core, and keeps what
     * each arena grew to: the memory would follow the most connections ever served at once.
     * A few shared arenas keep it to what is in use. */
    mallopt(M_ARENA_MAX, 4);
    commandLineCount = argc;
    commandLineWords = argv;
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "hxhubd: stopped by an internal error: %s\n", e.what());
    }
    return 71;
}
