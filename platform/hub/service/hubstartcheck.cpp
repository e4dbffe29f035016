/*
 * Tries out what a server start depends on, the TLS files and then the hub, and keeps nothing open
 * afterwards. checkStart runs both checks and stops at the first failure; the context and the
 * connection they make are dropped once they have proved usable. Hub failures go through
 * hubFailure, which gives them one form and one exit code.
 */
#include "platform/hub/service/hubstartcheck.h"

#include "platform/cmdline/cmdexit.h"
#include "platform/hub/core/hublocation.h"
#include "platform/hub/storage/hubconnection.h"

#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hub
{

namespace
{

bool anyTlsFile(const TlsFiles &files)
{
    // The suite lists do not count, since they have defaults even when no file is named.
    return !files.certificate.empty() || !files.key.empty() || !files.clientCa.empty();
}

hx::Status hubFailure(const std::string &location, const std::string &why)
{
    // The reason is masked too, because it may quote the location.
    return hx::Status(cmdline::kExitUnavailable,
                      "the hub " + displayLocation(location) +
                          " cannot be opened: " + hidePasswords(why, location));
}

/* A hub file's own reason for not opening, which SQLite reduces to "unable to open database
 * file". Non-blocking, so that a FIFO at the path does not hold the check. */
hx::Status openableFile(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return hubFailure(path, std::strerror(errno));
    struct stat status;
    // Opening a directory read-only succeeds, so its type has to be asked for.
    const bool directory = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    close(fd);
    if (directory)
        return hubFailure(path, std::strerror(EISDIR));
    return hx::Status();
}

} // namespace

hx::Status checkTlsFiles(const TlsFiles &files)
{
    if (!anyTlsFile(files))
        return hx::Status();
    SSL_CTX *context = nullptr;
    hx::Status status = makeServerContext(files, context);
    // On failure `context` is null, which SSL_CTX_free accepts.
    SSL_CTX_free(context);
    return status;
}

hx::Status checkHub(const std::string &location)
{
    if (locationScheme(location).empty())
        if (hx::Status status = openableFile(location); !status.ok())
            return status;
    HubConnection probe(location);
    // `opened` is obtained from `probe` and used only while that lives.
    Hub *opened = nullptr;
    hx::Status status = probe.hub(opened);
    if (status.ok())
        status = opened->checkSchema();
    // The wrapping replaces the status's own code with kExitUnavailable.
    if (!status.ok())
        return hubFailure(location, status.message());
    return hx::Status();
}

hx::Status checkStart(const std::string &location, const TlsFiles &files)
{
    if (hx::Status status = checkTlsFiles(files); !status.ok())
        return status;
    return checkHub(location);
}

std::string startCheckPassed(const std::string &location, const TlsFiles &files)
{
    std::string line =
        "the check passed: the hub " + displayLocation(location) + " opens and its schema is whole";
    // The same test as in checkTlsFiles, so files are called usable only when a context was made
    // from them.
    if (anyTlsFile(files))
        line += "; the certificate " + files.certificate + ", its key " + files.key +
                " and the client CA " + files.clientCa + " are usable";
    return line;
}

} // namespace hub
