#include "tests/hubservice/hubservice_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hubservice
{

const char k014E[] =
    "014E: The hub cannot be reached. Check that the hub file exists and can be read, or that "
    "the service that serves the hub is running and can be reached, then try again.\n";
const char k099E[] = "099E: The request to the hub failed or its answer could not be used. "
                     "Run the command again with HX_TRACE=error to see why.\n";

// One recursive query makes all the rows: with systems = 3, i runs over 0, 1 and 2 and the nodes
// are node0000000 to node0000002. The count must be at least 1, because row 0 comes from the seed
// before the bound is tested.
void makeGeneratedHub(const std::string &path, long systems, const std::vector<std::string> &users)
{
    hxtest::makeHub(path, {}, users);
    hxtest::execSql(path, "WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq "
                          "WHERE i + 1 < " +
                              std::to_string(systems) +
                              ") INSERT INTO INODESTS (NODE, AFFINITIES, PRODUCT, VERSION, "
                              "RESERVED, Q7ONLINE, THRUNODE, HOSTADDR) SELECT "
                              "printf('node%07d', i), '00000000000400000000000000000000', 'WV', "
                              "'06.30', 'LVL=01', 'Y', 'HUB', "
                              "printf('ip.pipe:#10.0.0.1[1918]<NM>h%07d</NM>', i) FROM seq");
}

hxtest::Result listOn(const std::string &location, const hxtest::Environment &env)
{
    return hxtest::hxcli({"--hub", location, "--output", "csv", "listsystems"}, env);
}

namespace
{

int connectUnix(const std::string &path)
{
    sockaddr_un address;
    // Zeroing first and copying at most one byte less than sun_path holds keeps the path
    // terminated.
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

/* Reads until the peer closes or the deadline passes. */
std::string readAll(int fd, std::chrono::steady_clock::time_point deadline)
{
    std::string got;
    for (;;) {
        // The time left is worked out anew on each pass, so an answer that comes in many small
        // pieces still has one deadline in total.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p = {fd, POLLIN, 0};
        // The count is tested before poll is called, since a negative timeout would make poll wait
        // without end. The caller gets what was read so far, whether the peer closed or time ran
        // out.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return got;
        char chunk[4096];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return got;
        got.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace

std::string bodyOf(const std::string &answer)
{
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::string rawExchange(const std::string &path, const std::string &bytes,
                        std::chrono::milliseconds bound)
{
    const int fd = connectUnix(path);
    if (fd < 0) {
        ADD_FAILURE() << "cannot connect to " << path << ": " << std::strerror(errno);
        return std::string();
    }
    // The clock starts after the connection is made, so connecting does not use up the bound.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // MSG_NOSIGNAL turns a write to a closed peer into an error here; otherwise SIGPIPE would end
    // the test program.
    if (!bytes.empty() && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
        /* the server may refuse before it read everything; its answer still counts */
    }
    std::string answer = readAll(fd, deadline);
    close(fd);
    return answer;
}

ScriptedServer::ScriptedServer(const std::string &path, std::vector<std::string> responses)
    : responses_(std::move(responses))
{
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The steps stop at the first that fails. No thread is started then, and the destructor closes
    // whatever was opened, as descriptors never opened are still -1.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) ||
        listen(listener_, 16) != 0 || pipe2(stop_, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot listen on " << path << ": " << std::strerror(errno);
        return;
    }
    // The thread comes last because serve() uses the listener and the pipe. Without responses the
    // kernel still completes connections from the backlog, so a client connects and then waits for
    // an answer in vain.
    if (!responses_.empty())
        thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer()
{
    // The byte is never read, so the pipe stays readable and whichever poll serve() reaches next
    // sees it. The join must come before the descriptors are closed, as the thread still polls
    // them.
    if (stop_[1] >= 0 && write(stop_[1], "x", 1) != 1)
        ADD_FAILURE() << "cannot stop the scripted server";
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listener_, stop_[0], stop_[1]})
        if (fd >= 0)
            close(fd);
}

void ScriptedServer::serve()
{
    // Counts over all connections: with two responses and one request per connection, the second
    // connection gets the second response. Once they are used up, further connections are accepted
    // and closed at once.
    std::size_t next = 0;
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Lives as long as the connection, because one recv may bring the end of one request
        // together with the start of the next.
        std::string pending;
        while (next < responses_.size()) {
            /* One request: its head, then as many bytes as its Content-Length says. */
            std::size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                char chunk[4096];
                // The stop pipe is watched here too, so a client that sends half a head and then
                // waits cannot hold up the destructor.
                pollfd in[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
                if (poll(in, 2, -1) < 0 || (in[1].revents & POLLIN)) {
                    close(fd);
                    return;
                }
                const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                pending.append(chunk, static_cast<std::size_t>(n));
            }
            // Still npos when the peer closed before its head was whole; no response is used up
            // for it.
            if (end == std::string::npos)
                break;
            std::size_t length = 0;
            // The name is matched in exactly this spelling, and a match beyond the head is ignored
            // as body text. It is 16 characters long, and stoul stops at the line's CR.
            const std::size_t at = pending.find("Content-Length: ");
            if (at != std::string::npos && at < end)
                length = std::stoul(pending.substr(at + 16));
            // With the head ending at 50 and a length of 10, the request is whole at 64 bytes: 50,
            // the 4 of the blank line, then the body.
            while (pending.size() < end + 4 + length) {
                char chunk[4096];
                const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                pending.append(chunk, static_cast<std::size_t>(n));
            }
            pending.erase(0, std::min(pending.size(), end + 4 + length));
            const std::string &response = responses_[next++];
            if (send(fd, response.data(), response.size(), MSG_NOSIGNAL) < 0)
                break;
        }
        close(fd);
    }
}

// The chunk size is written in hexadecimal, so a body of 26 bytes is announced as 1a.
std::string chunkedAnswer(const std::string &body, const char *status)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx", body.size());
    std::string text =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: Hx-Status\r\n\r\n" +
        std::string(size) + "\r\n" + body + "\r\n";
    // Chunked coding ends only with the chunk of size zero. Leaving it out along with the trailer
    // lets the client see that the answer was cut.
    if (status != nullptr)
        text += "0\r\nHx-Status: " + std::string(status) + "\r\n\r\n";
    return text;
}

} // namespace hubservice
