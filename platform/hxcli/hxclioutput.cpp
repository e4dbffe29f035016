/*
 * Failures of buffered standard output are turned into errno values, which outputFailure reports
 * and maps to the exit code.
 */
#include "platform/hxcli/hxclioutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace hx
{

void reserveStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            /* The lowest free number: fd itself, as the lower ones are open. */
            const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
            if (opened != fd && opened >= 0)
                close(opened);
        }
}

int writeStandardOutput(const std::string &text)
{
    // Cleared so that a stale errno is not reported; EIO stands in when the failure sets none.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        return errno != 0 ? errno : EIO;
    return finishStandardOutput();
}

int finishStandardOutput()
{
    errno = 0;
    // The stream's error flag stays set after an earlier failed write, even when this flush
    // succeeds.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return errno != 0 ? errno : EIO;
    return 0;
}

int outputFailure(const char *what, int error)
{
    if (error != EPIPE)
        std::fprintf(stderr, "hxcli: cannot write %s: %s\n", what, std::strerror(error));
    return kExitOutput;
}

} // namespace hx
