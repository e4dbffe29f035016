/*
 * The installation prefix is derived by cutting the last two components off the resolved path of
 * the running program; on failure the caller's Installation is left unchanged.
 */
#include "platform/hxcli/hxcliinstall.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace hx
{

Status findInstallation(Installation &installation)
{
    /* realpath resolves every link, so a program started through a symlink still finds
     * the tree it was built in. */
    std::unique_ptr<char, decltype(&std::free)> exe(realpath("/proc/self/exe", nullptr),
                                                    &std::free);
    if (!exe)
        return Status::failure(std::string("cannot find the running program: ") +
                               std::strerror(errno));
    std::string path(exe.get());
    const std::size_t programSlash = path.rfind('/');
    // For "/hxcli" the slash is at 0, and 0 - 1 would wrap to npos, so rfind would find that same
    // slash again.
    const std::size_t binSlash = programSlash == 0 || programSlash == std::string::npos
                                     ? std::string::npos
                                     : path.rfind('/', programSlash - 1);
    if (binSlash == std::string::npos)
        return Status::failure("the program " + path + " does not lie in a bin/ directory");
    // "/opt/hx/bin/hxcli" has binSlash 7 and gives "/opt/hx"; "/bin/hxcli" has binSlash 0 and
    // gives "/".
    installation.prefix = binSlash == 0 ? std::string("/") : path.substr(0, binSlash);
    return Status();
}

} // namespace hx
