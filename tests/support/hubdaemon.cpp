/*
 * Runs the hxhubd program as a child process for tests and makes the TLS certificates it needs
 * with the openssl command. Long-lived daemons and one-shot runs share one spawn function and one
 * bounded wait, so a daemon that hangs becomes a test failure instead of a blocked test. A started
 * daemon's standard output is read until its ready line, and the addresses it announced are kept
 * for clients and for a later restart on the same ones. The pid ties the rest together: stopping
 * or killing reaps the child and sets it to -1, and the readings from /proc use it while the
 * daemon runs.
 */
#include "tests/support/hubdaemon.h"

#include "tests/support/files.h"
#include "tests/support/hubfiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hxtest
{

namespace
{

/* Start-up and stop are bounded; the sanitizer builds start slowly. */
constexpr std::chrono::seconds kStartBound{60};
constexpr std::chrono::seconds kStopBound{60};

// ASSERT_EQ leaves only this function, so after a failed command the caller goes on with the
// failure recorded and the files perhaps absent.
void runOpenssl(const std::vector<std::string> &args)
{
    std::vector<std::string> words = {"openssl"};
    words.insert(words.end(), args.begin(), args.end());
    const Result r = runWords(words);
    ASSERT_EQ(r.exitCode, 0) << "openssl " << ::testing::PrintToString(args) << ": " << r.err;
}

/* Starts hxhubd with `words` after its path, its standard output on `out` and its standard
 * error appended to `errPath`; `handOver` become its descriptors 3, 4, ... with LISTEN_FDS
 * and LISTEN_PID naming them. -1 (and a failure) when it cannot be started. */
pid_t spawnHxhubd(const std::vector<std::string> &args, const Environment &env,
                  const std::vector<int> &handOver, int out, const std::string &errPath)
{
    std::vector<std::string> words;
    Environment environment = env;
    if (!handOver.empty()) {
        /* LISTEN_PID must be hxhubd's own: a shell that execs it knows it. */
        words = {"/bin/sh", "-c", "LISTEN_PID=$$; export LISTEN_PID; exec \"$0\" \"$@\""};
        environment.emplace("LISTEN_FDS", std::to_string(handOver.size())); /* unless given */
    }
    // Behind the shell, the path becomes $0 and the arguments become "$@", so exec passes them on
    // unsplit. Without descriptors to hand over, the path is argv[0] itself.
    words.push_back(HXHUBD_PATH);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> envText = childEnvironment(environment);
    std::vector<char *> argv, envp;
    // The pointers lead into words and envText, so neither vector may change until posix_spawn has
    // returned.
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    /* Copies above the descriptors they become, so that no dup2 is onto itself. */
    std::vector<int> copies;
    // With descriptors 7 and 3 to hand over, moving 7 to 3 directly would overwrite the second
    // before it reached 4. Copies at 100 or above stay clear of the targets. They are
    // close-on-exec, a flag dup2 doesn't carry over, so the child keeps just the numbers from 3
    // upwards.
    for (int fd : handOver)
        copies.push_back(fcntl(fd, F_DUPFD_CLOEXEC, 100));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    // Appending keeps the log of earlier runs when a daemon is restarted with the same path.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    for (std::size_t i = 0; i < copies.size(); ++i)
        posix_spawn_file_actions_adddup2(&actions, copies[i], 3 + static_cast<int>(i));
    pid_t pid = -1;
    // posix_spawn searches no PATH, so argv[0] must be a path. It returns the error number instead
    // of setting errno.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : copies)
        if (fd >= 0)
            close(fd);
    if (rc != 0) {
        ADD_FAILURE() << "cannot run hxhubd: " << std::strerror(rc);
        return -1;
    }
    return pid;
}

/* Waits for `pid` to end within `bound`: its wait status, or -1 when it has not ended. */
int waitBounded(pid_t pid, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        int status = 0;
        // WNOHANG gives 0 while the child still runs. The child is checked before the deadline is,
        // so one that has already ended is collected even with a bound of zero.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return 0;
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

// The CA comes first because make() signs with its certificate and key. The default client carries
// the current user's name as its common name.
Certificates::Certificates()
{
    ca_ = dir_.file("ca.pem");
    runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", dir_.file("ca.key"), "-out", ca_, "-days", "2", "-subj",
                "/CN=hx test CA"});
    server_ = makeServer("localhost");
    client_ = makeClient(currentUser());
}

// Makes a key and a signing request, then has the CA whose files are named caName sign it with the
// given extensions. The name must be new for each call, or the earlier pair's files are
// overwritten.
Certificates::Pair Certificates::make(const std::string &name, const std::string &subject,
                                      const std::string &extensions, const std::string &caName,
                                      int days)
{
    Pair pair{dir_.file(name + ".pem"), dir_.file(name + ".key")};
    const std::string request = dir_.file(name + ".csr"), ext = dir_.file(name + ".ext");
    writeFile(ext, extensions);
    runOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", pair.key, "-out", request, "-subj", subject});
    runOpenssl({"x509", "-req", "-in", request, "-CA", dir_.file(caName + ".pem"), "-CAkey",
                dir_.file(caName + ".key"), "-CAcreateserial", "-out", pair.certificate, "-days",
                std::to_string(days), "-extfile", ext});
    return pair;
}

Certificates::Pair Certificates::makeServer(const std::string &name)
{
    const bool address = name.find_first_not_of("0123456789.") == std::string::npos;
    return make("server" + std::to_string(++made_), "/CN=" + name,
                "subjectAltName=" + std::string(address ? "IP:" : "DNS:") + name +
                    (name == "localhost" ? ",IP:127.0.0.1" : "") +
                    "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n",
                "ca", 2);
}

Certificates::Pair Certificates::makeClient(const std::string &user, bool otherCa, bool expired)
{
    std::string caName = "ca";
    if (otherCa) {
        caName = "other-ca";
        // The second CA is made on first use and then shared by later clients. environment() still
        // names the first one.
        if (!fileExists(dir_.file("other-ca.pem")))
            runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", dir_.file("other-ca.key"), "-out",
                        dir_.file("other-ca.pem"), "-days", "2", "-subj", "/CN=hx other CA"});
    }
    // A lifetime of -1 days puts the end of validity in the past.
    return make("client" + std::to_string(++made_), "/CN=" + user,
                "basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n", caName,
                expired ? -1 : 2);
}

Certificates::Pair Certificates::makeClientWithSubject(const std::string &subject)
{
    // openssl wants a subject that begins with a slash, so an empty one is passed as "/", a name
    // with no fields.
    return make("client" + std::to_string(++made_), subject.empty() ? "/" : subject,
                "basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n", "ca", 2);
}

Environment Certificates::environment(const Pair &client) const
{
    return {{"HX_TLS_CERT", client.certificate}, {"HX_TLS_KEY", client.key}, {"HX_TLS_CA", ca_}};
}

HubDaemon::HubDaemon(const Options &options) : options_(options)
{
    std::vector<std::string> listens;
    if (options_.unixSocket)
        listens.push_back("unix:" + dir_.file("hub.sock"));
    // Port 0 lets the system pick a free port; start() learns the real one from the announcement.
    if (options_.tls != nullptr)
        listens.push_back("tls://127.0.0.1:0");
    start(listens);
}

HubDaemon::~HubDaemon()
{
    if (running())
        stop();
}

void HubDaemon::start(const std::vector<std::string> &listens)
{
    // The path is here only as the first word; the call below skips it, since spawnHxhubd adds it
    // itself.
    std::vector<std::string> words = {HXHUBD_PATH, "--hub", options_.hub};
    for (const std::string &listen : listens) {
        words.push_back("--listen");
        words.push_back(listen);
    }
    if (options_.tls != nullptr) {
        const Certificates::Pair &server =
            options_.server != nullptr ? *options_.server : options_.tls->server();
        words.insert(words.end(), {"--cert", server.certificate, "--key", server.key, "--client-ca",
                                   options_.tls->ca()});
    }
    words.insert(words.end(), options_.extraArgs.begin(), options_.extraArgs.end());

    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0) << std::strerror(errno);
    pid_ = spawnHxhubd(std::vector<std::string>(words.begin() + 1, words.end()), options_.env,
                       options_.handOver, out[1], dir_.file("log"));
    // While this process held the write end, read() would never report end of file, and a daemon
    // that died early would be noticed only at the deadline.
    close(out[1]);
    ++starts_;
    if (pid_ < 0) {
        close(out[0]);
        return;
    }

    /* Its announcements, up to "ready", within the bound. */
    std::string printed;
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    bool ready = false;
    while (!ready) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd = {out[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            break;
        char chunk[512];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        printed.append(chunk, static_cast<std::size_t>(n));
        // The whole text is searched, not the last chunk, because the ready line may arrive split
        // over two reads.
        ready = printed.find("hxhubd: ready\n") != std::string::npos;
    }
    close(out[0]);
    if (!ready) {
        // Killing reaps the child first, so the log quoted in the failure is complete.
        kill();
        FAIL() << "hxhubd did not become ready; it printed [" << printed << "] and logged ["
               << log() << "]";
    }
    std::size_t at = 0;
    const std::string announce = "hxhubd: listening on ";
    while ((at = printed.find(announce, at)) != std::string::npos) {
        at += announce.size();
        const std::string address = printed.substr(at, printed.find('\n', at) - at);
        if (address.compare(0, 5, "unix:") == 0)
            unix_ = address;
        else if (address.compare(0, 6, "tls://") == 0)
            tls_ = "https://" + address.substr(6);
    }
}

// Gives the exit code, or -1 when nothing was running or a signal ended the daemon, which includes
// the SIGKILL sent after a missed bound. The member kill() hides the system call of that name,
// hence the leading colons.
int HubDaemon::stop()
{
    if (!running())
        return -1;
    ::kill(pid_, SIGTERM);
    int status = waitBounded(pid_, kStopBound);
    if (status == -1) {
        ADD_FAILURE() << "hxhubd did not stop on SIGTERM within the bound";
        ::kill(pid_, SIGKILL);
        status = waitBounded(pid_, kStopBound);
    }
    pid_ = -1;
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends the daemon with no chance to clean up and records no failure. The wait is still needed, or
// a zombie would remain.
void HubDaemon::kill()
{
    if (!running())
        return;
    ::kill(pid_, SIGKILL);
    waitBounded(pid_, kStopBound);
    pid_ = -1;
}

void HubDaemon::restart()
{
    if (running())
        stop();
    std::vector<std::string> listens;
    if (!unix_.empty())
        listens.push_back(unix_);
    if (!tls_.empty())
        listens.push_back("tls://" + tls_.substr(8));
    start(listens);
}

std::string HubDaemon::log() const
{
    return readFile(dir_.file("log"));
}

int HubDaemon::openDescriptors() const
{
    DIR *fds = opendir(("/proc/" + std::to_string(pid_) + "/fd").c_str());
    if (!fds)
        return -1;
    int count = 0;
    // Skips the entries "." and "..", the rest being one per descriptor.
    while (const dirent *entry = readdir(fds))
        count += entry->d_name[0] != '.';
    closedir(fds);
    return count;
}

// Waits for the descriptors to fall to atRest, then samples memory until 200 ms pass without a new
// low; each new low restarts that window. Both stages share one limit of 10 s, after which the
// lowest value so far is returned. If the first sample fails, the result is -1.
long HubDaemon::restingResidentKiB(int atRest) const
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (openDescriptors() > atRest && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    long lowest = residentKiB();
    Clock::time_point fell = Clock::now();
    while (Clock::now() - fell < std::chrono::milliseconds(200) && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const long now = residentKiB();
        if (now >= 0 && now < lowest) {
            lowest = now;
            fell = Clock::now();
        }
    }
    return lowest;
}

long HubDaemon::statusField(const char *name) const
{
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    const std::size_t length = std::strlen(name);
    // The colon must follow the name directly, so "Vm" doesn't match "VmRSS:". For "VmRSS:   5120
    // kB", atol starts after the colon, skips the blanks and stops at the unit, giving 5120.
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    return -1;
}

long HubDaemon::residentKiB() const
{
    return statusField("VmRSS");
}

int HubDaemon::threads() const
{
    return static_cast<int>(statusField("Threads"));
}

const char *hxhubdPath()
{
    return HXHUBD_PATH;
}

Result runHxhubd(const std::vector<std::string> &args, const Environment &env,
                 const std::vector<int> &handOver, int boundSeconds)
{
    Result result;
    ScratchDir dir;
    // Output goes to a file because nothing reads it while the child runs; a full pipe would block
    // the child until the bound.
    const int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        ADD_FAILURE() << "cannot make a file for hxhubd's output: " << std::strerror(errno);
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawnHxhubd(args, env, handOver, out, dir.file("err"));
    close(out);
    if (pid < 0)
        return result;
    int status = waitBounded(pid, std::chrono::seconds(boundSeconds));
    if (status == -1) {
        ADD_FAILURE() << "hxhubd did not end within " << boundSeconds << " s";
        ::kill(pid, SIGKILL);
        status = waitBounded(pid, kStopBound);
    }
    // The time covers start-up and, after a missed bound, the kill as well; it is accurate to
    // about the 5 ms between polls.
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != -1 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (status != -1 && WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.out = readFile(dir.file("out"));
    result.err = readFile(dir.file("err"));
    return result;
}

// Binding creates the socket file and closing the descriptor doesn't remove it, so the path stays
// behind with no listener.
void makeStaleSocket(const std::string &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed structure and the limit of one less than its size keep the path terminated; a
    // longer path is cut.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int rc = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    // Saved at once, since close() may change errno before the message is made.
    const int error = errno;
    close(fd);
    ASSERT_EQ(rc, 0) << std::strerror(error);
}

} // namespace hxtest
