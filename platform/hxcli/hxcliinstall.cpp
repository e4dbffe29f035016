#include "platform/hxcli/hxcliinstall.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace hx
{

Status findInstallation(Installation &installation)
{
    /* The link names the program's file with every link on the way resolved, as the loader
     * reads it for $ORIGIN: a program started through a symlink still finds the tree it was
     * built in. */
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length < 0)
        return Status::failure(std::string("cannot find the running program: ") +
                               std::strerror(errno));
    if (static_cast<std::size_t>(length) >= sizeof buffer)
        return Status::failure("cannot find the running program: its path is too long");
    const std::string path(buffer, static_cast<std::size_t>(length));
    const std::size_t programSlash = path.rfind('/');
    const std::size_t binSlash = programSlash == 0 || programSlash == std::string::npos
                                     ? std::string::npos
                                     : path.rfind('/', programSlash - 1);
    if (path.empty() || path[0] != '/' || binSlash == std::string::npos)
        return Status::failure("the program " + path + " does not lie in a bin/ directory");
    installation.prefix = binSlash == 0 ? std::string("/") : path.substr(0, binSlash);
    installation.programDir = path.substr(0, programSlash);
    return Status();
}

} // namespace hx
