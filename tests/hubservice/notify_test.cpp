/* The service manager's readiness protocol: with NOTIFY_SOCKET naming the test's own datagram
 * socket (a path, or an abstract name), hxhubd sends READY=1 once it listens and STOPPING=1
 * when SIGTERM stops it. */
#include "tests/hubservice/hubservice_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

/* A datagram socket of the test, bound to `name` (a leading "@": abstract). */
class NotifySocket
{
public:
    explicit NotifySocket(const std::string &name)
    {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(fd_, 0) << std::strerror(errno);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        if (name[0] == '@')
            address.sun_path[0] = '\0';
        const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                                      name.size() + (name[0] == '@' ? 0 : 1));
        EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr *>(&address), size), 0)
            << name << ": " << std::strerror(errno);
    }
    ~NotifySocket()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    NotifySocket(const NotifySocket &) = delete;
    NotifySocket &operator=(const NotifySocket &) = delete;

    /* The next datagram, waited for at most 10 s; "" when none came. */
    std::string next()
    {
        pollfd ready = {fd_, POLLIN, 0};
        if (poll(&ready, 1, 10000) != 1)
            return std::string();
        char bytes[4096];
        const ssize_t got = recv(fd_, bytes, sizeof bytes, 0);
        return got > 0 ? std::string(bytes, static_cast<std::size_t>(got)) : std::string();
    }

private:
    int fd_ = -1;
};

TEST(Readiness, ReadyOnceListeningAndStoppingOnSigterm)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    hubservice::makeGeneratedHub(hub, 3);
    for (const std::string &name :
         {dir.file("notify"), "@hxhubd-notify-test-" + std::to_string(getpid())}) {
        NotifySocket notify(name);
        hxtest::HubDaemon::Options options(hub);
        options.env["NOTIFY_SOCKET"] = name;
        hxtest::HubDaemon daemon(options);
        EXPECT_EQ(notify.next(), "READY=1") << name;
        /* It listens when it says so. */
        EXPECT_EQ(hubservice::listOn(daemon.unixLocation()).exitCode, 0) << name;
        EXPECT_EQ(daemon.stop(), 0) << name;
        EXPECT_EQ(notify.next(), "STOPPING=1") << name;
    }
}

TEST(Readiness, AnUnusableNotifySocketIsLoggedAndTheServerServes)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    hubservice::makeGeneratedHub(hub, 3);
    hxtest::HubDaemon::Options options(hub);
    options.env["NOTIFY_SOCKET"] = dir.file("nobody-listens");
    hxtest::HubDaemon daemon(options);
    EXPECT_EQ(hubservice::listOn(daemon.unixLocation()).exitCode, 0);
    /* The line follows the announcement on standard output: waited for, within a bound. */
    const std::string line = "cannot tell READY=1 to " + dir.file("nobody-listens");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (daemon.log().find(line) == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(daemon.log().find(line), std::string::npos) << daemon.log();
    EXPECT_EQ(daemon.stop(), 0);
}

} // namespace
