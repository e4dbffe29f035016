/*
 * hxhubd: the hub as a network service (docs/hub-service.md).
 *
 *   hxhubd --hub HUB --listen ADDRESS [--listen ADDRESS...]
 *          [--cert FILE --key FILE --client-ca FILE] [LIMITS...]
 *
 * Runs in the foreground. Prints "hxhubd: listening on ADDRESS" on standard output for each
 * address it listens on (the port the system picked for port 0 included), then
 * "hxhubd: ready"; logs one line per request and per refusal on standard error. Sockets
 * handed over by systemd (LISTEN_FDS) are listened on as well. SIGHUP is logged and
 * ignored. Exit status (platform/cmdline/cmdexit.h): 0 after a stop by SIGTERM or SIGINT,
 * 64 for a bad command line, 66 when a TLS file is missing or unreadable, 69 when the hub
 * cannot be opened, 70 when a listener or a socket handed over cannot be set up, 78 when a
 * TLS file is there but unusable (a key not the certificate's) or the suites are refused.
 * Each before anything is announced. --check makes the same checks of the TLS files and the
 * hub, touches no socket, and exits.
 */
#include "platform/cmdline/cmdexit.h"
#include "platform/cmdline/cmdoptions.h"
#include "platform/cmdline/cmdusage.h"
#include "platform/hub/service/hubdaemon.h"
#include "platform/hub/service/hubnotify.h"
#include "platform/hub/service/hubstartcheck.h"

#include "platform/hub/core/hublimits.h"
#include "platform/hub/core/hublocation.h"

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

/* A listener or a socket handed over that cannot be set up. */
constexpr int kExitSetup = cmdline::kExitSoftware;

const char kUsage[] =
    "Usage: hxhubd --hub HUB --listen ADDRESS [--listen ADDRESS...]\n"
    "              [--cert FILE --key FILE --client-ca FILE] [LIMITS...]\n"
    "  or:  hxhubd --check --hub HUB [--cert FILE --key FILE --client-ca FILE]\n"
    "  or:  hxhubd --help | --version\n"
    "\n"
    "Serves the hub HUB to hxcli over HTTP/1.1. Options are written --name VALUE or\n"
    "--name=VALUE.\n"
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
    "  --max-replay-lag S (30)     GET /healthz says lagging past it (a standby)\n"
    "TLS suites, in OpenSSL's notation (default: ECDHE with AES-GCM or ChaCha20-Poly1305):\n"
    "  --ciphers LIST              TLS 1.2          --ciphersuites LIST  TLS 1.3\n"
    "  --no-metrics                GET /metrics is not served (404)\n"
    "  --check                     checks the TLS files and the hub, then exits: 0 when\n"
    "                              usable, else 66, 69 or 78 with one line\n"
    "  -h, --help                  shows this text; --version shows hxhubd's version\n"
    "A query's run time is bounded by HX_QUERY_TIMEOUT (seconds, default 120).\n"
    "\n"
    "Exit status (the same scheme as hxcli's and hxhub's):\n"
    "  0     stopped by SIGTERM or SIGINT; with --check, everything is usable\n"
    "  64    the command line is wrong\n"
    "  66    a TLS file named (--cert, --key, --client-ca) is missing or unreadable\n"
    "  69    the hub cannot be reached or opened, or is no hub\n"
    "  70    a listener or a socket handed over cannot be set up\n"
    "  71    stopped by an internal error\n"
    "  78    a TLS file named is there but unusable (a certificate that does not\n"
    "        parse, a key that does not match it), or the suites are refused\n";

/* The command line, whose words a usage error may quote: shown with their passwords masked. */
int commandLineCount = 0;
const char *const *commandLineWords = nullptr;

/* One line and the pointer to --help (platform/cmdline/cmdusage.h). */
int usageError(const std::string &why)
{
    return cmdline::usageError(
        "hxhubd", nullptr, hub::hideCommandLinePasswords(why, commandLineCount, commandLineWords));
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

/* Why the TLS files given do not fit the listeners (`tls`: one is a tls:// address); ""
 * when they do. The three come together or not at all. */
std::string tlsFilesRefusal(const hub::TlsFiles &files, bool tls)
{
    const int given = !files.certificate.empty() + !files.key.empty() + !files.clientCa.empty();
    if (tls && given < 3)
        return "a tls:// address needs --cert, --key and --client-ca";
    if (given > 0 && given < 3)
        return "--cert, --key and --client-ca are given together or not at all";
    return std::string();
}

/* Says why hxhubd cannot start, in one line: its exit code (platform/cmdline/cmdexit.h), 70
 * unless the failure gives one. */
int startFailure(const hx::Status &status, const std::string &location)
{
    std::fprintf(stderr, "hxhubd: %s\n", hub::hidePasswords(status.message(), location).c_str());
    return status.code() == hx::Status::kFailed ? kExitSetup : status.code();
}

/* hxhubd --check: the checks of a start (hubstartcheck.h), without listening. */
int checkOnly(const hub::DaemonSettings &settings)
{
    if (hx::Status status = hub::checkStart(settings.hub, settings.tls); !status.ok())
        return startFailure(status, settings.hub);
    std::printf("hxhubd: %s\n", hub::startCheckPassed(settings.hub, settings.tls).c_str());
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : cmdline::kExitIo;
}

int run(int argc, char **argv)
{
    hub::DaemonSettings settings;
    settings.limits.queryTimeout = hub::queryLimits().timeout;
    std::vector<std::string> addresses;
    bool reservedGiven = false;
    bool check = false;
    /* Every option; those that take a value say where it goes. */
    enum Id { kHelp, kVersion, kNoMetrics, kCheck, kHub, kListen, kText, kCount, kSeconds };
    struct Takes {
        std::string *text = nullptr;                  /* kText */
        std::size_t *count = nullptr;                 /* kCount */
        std::chrono::milliseconds *seconds = nullptr; /* kSeconds */
        bool zero = false;                            /* kCount: 0 as well */
    };
    /* Option i of `options` is of the kind kinds[i] and takes its value to takes[i]. */
    std::vector<cmdline::Option> options;
    std::vector<Id> kinds;
    std::vector<Takes> takes;
    const auto add = [&](const char *name, char shortName, Id kind, Takes where) {
        options.push_back({name, shortName, kind >= kHub, static_cast<int>(options.size()),
                           kind == kHelp || kind == kVersion});
        kinds.push_back(kind);
        takes.push_back(where);
    };
    hub::ServiceLimits &limits = settings.limits;
    add("help", 'h', kHelp, {});
    add("version", 0, kVersion, {});
    add("no-metrics", 0, kNoMetrics, {});
    add("check", 0, kCheck, {});
    add("hub", 0, kHub, {});
    add("listen", 0, kListen, {});
    add("cert", 0, kText, {&settings.tls.certificate});
    add("key", 0, kText, {&settings.tls.key});
    add("client-ca", 0, kText, {&settings.tls.clientCa});
    add("ciphers", 0, kText, {&settings.tls.ciphers});
    add("ciphersuites", 0, kText, {&settings.tls.ciphersuites});
    add("max-connections", 0, kCount, {nullptr, &limits.maxConnections});
    add("max-body", 0, kCount, {nullptr, &limits.maxBodyBytes});
    add("max-header", 0, kCount, {nullptr, &limits.maxHeaderBytes});
    add("max-peer-connections", 0, kCount, {nullptr, &limits.maxPeerConnections});
    add("reserved-connections", 0, kCount, {nullptr, &limits.reservedConnections, nullptr, true});
    add("max-handshakes", 0, kCount, {nullptr, &limits.maxHandshakes});
    add("max-peer-handshakes", 0, kCount, {nullptr, &limits.maxPeerHandshakes});
    add("drain-bytes", 0, kCount, {nullptr, &limits.drainBytes});
    add("idle-timeout", 0, kSeconds, {nullptr, nullptr, &limits.idleTimeout});
    add("read-timeout", 0, kSeconds, {nullptr, nullptr, &limits.readTimeout});
    add("write-timeout", 0, kSeconds, {nullptr, nullptr, &limits.writeTimeout});
    add("handshake-timeout", 0, kSeconds, {nullptr, nullptr, &limits.handshakeTimeout});
    add("drain-timeout", 0, kSeconds, {nullptr, nullptr, &limits.drainTimeout});
    add("max-replay-lag", 0, kSeconds, {nullptr, nullptr, &limits.maxReplayLag});

    bool help = false, version = false;
    const auto take = [&](const cmdline::Option &option, const std::string &spelled,
                          const char *value) {
        const Takes &where = takes[static_cast<std::size_t>(option.id)];
        bool good = true;
        switch (kinds[static_cast<std::size_t>(option.id)]) {
        case kHelp: help = true; break;
        case kVersion: version = true; break;
        case kNoMetrics: settings.metrics = false; break;
        case kCheck: check = true; break;
        case kHub: settings.hub = value; break;
        case kListen: addresses.push_back(value); break;
        case kText: *where.text = value; break;
        case kCount:
            good = parseCount(value, *where.count, where.zero);
            reservedGiven = reservedGiven || where.count == &limits.reservedConnections;
            break;
        case kSeconds: good = parseSeconds(value, *where.seconds); break;
        }
        if (!good)
            return hx::Status::failure("the value '" + std::string(value) + "' of " + spelled +
                                       " is not usable");
        return hx::Status();
    };
    const std::vector<const char *> args(argv, argv + argc);
    std::size_t end = 0;
    std::vector<std::string> operands;
    if (hx::Status status = cmdline::readOptions(args, 1, options, cmdline::Operands::kAnywhere,
                                                 take, end, operands);
        !status.ok())
        return usageError(status.message());
    if (help) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : cmdline::kExitIo;
    }
    if (version) {
        std::printf("hxhubd %s\n", HX_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : cmdline::kExitIo;
    }
    if (!operands.empty())
        return usageError("unexpected argument '" + operands.front() +
                          "' (hxhubd takes options only)");
    if (settings.hub.empty())
        return usageError("no hub given (--hub HUB)");
    /* An eighth of the connections unless set. */
    if (!reservedGiven)
        settings.limits.reservedConnections = settings.limits.maxConnections / 8;
    else if (settings.limits.reservedConnections >= settings.limits.maxConnections)
        return usageError("--reserved-connections must be below --max-connections");
    if (hub::isKeywordConnectionString(settings.hub))
        return usageError(hub::kKeywordLocationRefusal);

    /* Every address is read, and the TLS files they need asked for, before anything opens. */
    std::vector<hub::ListenAddress> listenAddresses;
    bool tls = false;
    for (const std::string &text : addresses) {
        hub::ListenAddress address;
        if (hx::Status status = hub::parseListenAddress(text, address); !status.ok())
            return usageError(status.message());
        tls = tls || address.kind == hub::ListenKind::kTls;
        listenAddresses.push_back(std::move(address));
    }
    if (const std::string why = tlsFilesRefusal(settings.tls, tls); !why.empty())
        return usageError(why);
    if (check)
        return checkOnly(settings);

    hub::blockStopSignals();
    if (hx::Status status = adoptActivatedSockets(settings.listeners); !status.ok()) {
        std::fprintf(stderr, "hxhubd: %s\n", status.message().c_str());
        return kExitSetup;
    }
    if (addresses.empty() && settings.listeners.empty())
        return usageError("no address to listen on (--listen ADDRESS)");
    for (const hub::Listener &listener : settings.listeners)
        tls = tls || listener.kind() == hub::ListenKind::kTls;
    if (const std::string why = tlsFilesRefusal(settings.tls, tls); !why.empty())
        return usageError(why);

    /* What --check checks comes before any listener opens, so that nothing is announced by a
     * server that cannot serve. */
    if (hx::Status status = hub::checkStart(settings.hub, settings.tls); !status.ok())
        return startFailure(status, settings.hub);
    for (const hub::ListenAddress &address : listenAddresses) {
        hub::Listener listener;
        if (hx::Status status = hub::Listener::open(address, listener); !status.ok()) {
            std::fprintf(stderr, "hxhubd: %s\n", status.message().c_str());
            return kExitSetup;
        }
        settings.listeners.push_back(std::move(listener));
    }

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
    if (!status.ok())
        return startFailure(status, settings.hub);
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
