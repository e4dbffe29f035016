#include "platform/hxcli/hxcliinstall.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace hx {

bool findInstallation(Installation &installation, std::string &error)
{
    /* realpath resolves every link, so a program started through a symlink still finds
     * the tree it was built in. */
    std::unique_ptr<char, decltype(&std::free)> exe(realpath("/proc/self/exe", nullptr),
                                                    &std::free);
    if (!exe) {
        error = std::string("cannot find the running program: ") + std::strerror(errno);
        return false;
    }
    std::string path(exe.get());
    const std::size_t programSlash = path.rfind('/');
    const std::size_t binSlash = programSlash == 0 || programSlash == std::string::npos
                                     ? std::string::npos
                                     : path.rfind('/', programSlash - 1);
    if (binSlash == std::string::npos) {
        error = "the program " + path + " does not lie in a bin/ directory";
        return false;
    }
    installation.prefix = binSlash == 0 ? std::string("/") : path.substr(0, binSlash);
    return true;
}

} // namespace hx
