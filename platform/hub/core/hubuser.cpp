/*
 * Looks up login names in the system's user database through the reentrant getpwuid_r, with a
 * buffer that grows on demand.
 */
#include "platform/hub/core/hubuser.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace hub
{

hx::Status effectiveUserName(std::string &name)
{
    return userName(geteuid(), name);
}

hx::Status userName(uid_t uid, std::string &name)
{
    name.clear();
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no figure to suggest.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    for (;;) {
        struct passwd entry;
        struct passwd *found = nullptr;
        int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. Doubling ends once the buffer reaches 1 MiB; after
        // that ERANGE counts as a failure.
        if (rc == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An unknown uid can come back as rc 0 with found null.
        if (rc != 0 || !found || !found->pw_name || !found->pw_name[0])
            return hx::Status::failure(uid == geteuid()
                                           ? std::string("the effective user has no name")
                                           : "user " + std::to_string(uid) + " has no name");
        // pw_name points into buffer, so it is copied before returning.
        name = found->pw_name;
        return hx::Status();
    }
}

} // namespace hub
