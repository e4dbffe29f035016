/* A served hub that cannot be reached: over a Unix socket that takes no more connections,
 * hxcli says why in the system's words, not curl's "Failed to connect to localhost port 80";
 * a password in an https:// location is shown masked in every message and trace line. */
#include "tests/e2e/e2e_support.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

/* A Unix socket that listens with a backlog of none and never accepts, its backlog filled
 * by connections of its own: the next connection is refused with EAGAIN. Closed with all its
 * connections at the end of the scope. */
class FullSocket
{
public:
    explicit FullSocket(const std::string &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(listener_, 0);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, 0), 0);
        /* Linux queues one more connection than the backlog; a few tries are bound enough. */
        for (int tries = 0; tries < 16 && !full_; ++tries) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                waiting_.push_back(fd);
                continue;
            }
            full_ = errno == EAGAIN;
            close(fd);
        }
    }
    ~FullSocket()
    {
        for (int fd : waiting_)
            close(fd);
        if (listener_ >= 0)
            close(listener_);
    }
    FullSocket(const FullSocket &) = delete;
    FullSocket &operator=(const FullSocket &) = delete;

    bool full() const { return full_; }

private:
    int listener_ = -1;
    std::vector<int> waiting_;
    bool full_ = false;
};

TEST(HubSocket, AFullBacklogIsReportedAsSuch)
{
    hxtest::ScratchDir dir;
    const std::string path = dir.file("full.sock");
    FullSocket socket(path);
    ASSERT_TRUE(socket.full());
    const hxtest::Result r = hxtest::hxcli({"--hub", "unix:" + path, "listsystems"});
    EXPECT_EQ(r.exitCode, 69);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "hxcli: the hub unix:" + path +
                         " cannot be reached: the hub's socket refused the connection: its "
                         "backlog of connections waiting to be accepted is full (EAGAIN)\n");
}

TEST(HubSocket, AnHttpsLocationsPasswordIsNeverShown)
{
    hxtest::ScratchDir dir;
    const std::string secret = "s3cr3t-pw";
    const std::string trace = dir.file("trace");
    /* Port 1 on loopback: nothing listens there, the connection is refused at once. */
    const hxtest::Result r =
        hxtest::hxcli({"--hub", "https://alice:" + secret + "@127.0.0.1:1", "listsystems"},
                      {{"HX_TRACE", "all"}, {"HX_TRACE_FILE", trace}});
    EXPECT_EQ(r.exitCode, 69);
    EXPECT_NE(r.err.find("cannot be reached"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("127.0.0.1:1"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    const std::string traced = hxtest::readFile(trace);
    EXPECT_NE(traced, "");
    EXPECT_EQ(traced.find(secret), std::string::npos);
}

} // namespace
