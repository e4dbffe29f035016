#include "platform/cry/crykey.h"
#include "platform/cry/crylibcrypto.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>

#include <string.h> /* explicit_bzero */

namespace cry
{

namespace
{

// Closes a descriptor when the scope ends.
class Fd
{
public:
    explicit Fd(int fd) noexcept : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

bool nonEmpty(const char *text)
{
    return text != nullptr && *text != '\0';
}

std::string homeDirectory()
{
    const char *home = std::getenv("HOME");
    if (nonEmpty(home))
        return home;
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        nonEmpty(found->pw_dir))
        return found->pw_dir;
    return std::string();
}

std::string parentOf(const std::string &path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Creates the missing directories of `dir`, each 0700; existing ones are left as they are.
bool makeDirectories(const std::string &dir)
{
    for (std::string::size_type pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/')
            continue;
        const std::string prefix = dir.substr(0, pos);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when the directory `dir` can hold a key file: a directory of the effective user's
// (or root's) that no one else may write to, so no one else can put a file of their own, or
// a link, in the key file's place.
bool isPrivateDirectory(const std::string &dir)
{
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Moves exactly `length` bytes with read or write, going on after interruptions; false on
// an error or a short file.
template <class Byte, class Io> bool transferAll(int fd, Byte *bytes, std::size_t length, Io io)
{
    while (length > 0) {
        const ssize_t n = io(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const unsigned char *bytes, std::size_t length)
{
    return transferAll(fd, bytes, length, ::write);
}

// Reads exactly `length` bytes; false on a short file or an error.
bool readAll(int fd, unsigned char *bytes, std::size_t length)
{
    return transferAll(fd, bytes, length, ::read);
}

// Makes a fresh key file at `path`. The key is written in full to a private temporary file
// beside it, which is then linked to `path`: the key file appears complete or not at all,
// and when two processes race, the first link wins and both go on with that key.
bool createKeyFile(const LibCrypto &crypto, const std::string &path)
{
    const std::string dir = parentOf(path);
    if (!makeDirectories(dir) || !isPrivateDirectory(dir))
        return false;
    std::string temp = dir + "/.cry.key.XXXXXX";
    const int tempFd = ::mkostemp(&temp[0], O_CLOEXEC); // O_CREAT|O_EXCL, mode 0600
    if (tempFd < 0)
        return false;
    bool written;
    {
        Fd fd(tempFd);
        Key key;
        written = ::fchmod(fd.get(), 0600) == 0 &&
                  crypto.RAND_bytes(key.data(), static_cast<int>(key.size())) == 1 &&
                  writeAll(fd.get(), key.data(), key.size()) && ::fsync(fd.get()) == 0;
    }
    const bool linked = written && (::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temp.c_str());
    return linked;
}

} // namespace

bool keyFilePath(std::string &path)
{
    const char *configured = std::getenv("HX_CRY_KEYFILE");
    if (nonEmpty(configured)) {
        path = configured;
        return true;
    }
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (nonEmpty(config) && config[0] == '/') {
        path = std::string(config) + "/hx/cry.key";
        return true;
    }
    const std::string home = homeDirectory();
    if (home.empty())
        return false;
    path = home + "/.config/hx/cry.key";
    return true;
}

bool loadKey(const LibCrypto &crypto, Key &key, WhenAbsent whenAbsent)
{
    std::string path;
    if (!keyFilePath(path))
        return false;
    // Non-blocking, so that a FIFO in the key file's place cannot stall the open; a link in
    // its place is not followed.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    int opened = ::open(path.c_str(), flags);
    if (opened < 0 && errno == ENOENT && whenAbsent == WhenAbsent::kCreate) {
        if (!createKeyFile(crypto, path))
            return false;
        opened = ::open(path.c_str(), flags);
    }
    if (opened < 0)
        return false;
    Fd fd(opened);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A key file planted by someone else is a key that someone else knows.
    if (st.st_uid != ::geteuid() || !isPrivateDirectory(parentOf(path)))
        return false;
    if ((st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0) // others may use it
        return false;
    if (st.st_size != static_cast<off_t>(key.size()))
        return false;
    if (!readAll(fd.get(), key.data(), key.size())) {
        explicit_bzero(key.data(), key.size());
        return false;
    }
    return true;
}

} // namespace cry
