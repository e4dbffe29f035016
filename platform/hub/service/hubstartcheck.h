/*
 * What hxhubd checks before it listens, and all that `hxhubd --check` does: the TLS files it
 * was given (each read, the certificate chain parsed, the key the certificate's, the client
 * CA's certificates parsed) and the hub (opened, its schema whole). Nothing here binds a
 * socket or touches a socket file, so a check can run beside a server that is serving.
 *
 * A failure is one line that names the file or the hub and says why; its code is the exit
 * code for it (platform/cmdline/cmdexit.h): kExitNoInput for a file missing or unreadable,
 * kExitConfig for one there but unusable, kExitUnavailable for a hub that cannot be reached or
 * opened.
 */
#ifndef PLATFORM_HUB_SERVICE_HUBSTARTCHECK_H
#define PLATFORM_HUB_SERVICE_HUBSTARTCHECK_H

#include "platform/base/hxstatus.h"
#include "platform/hub/service/hubtls.h"

#include <string>

namespace hub
{

/* Whether the TLS files of `files` make a server context; ok when none is named. */
hx::Status checkTlsFiles(const TlsFiles &files);

/* Whether the hub at `location` opens and passes its schema check. For a hub file, the
 * system's reason when it cannot be opened (no such file, permission denied, a directory). */
hx::Status checkHub(const std::string &location);

/* The TLS files, then the hub: ok, or the first failure. */
hx::Status checkStart(const std::string &location, const TlsFiles &files);

/* What `hxhubd --check` says, in one line, once checkStart has passed. */
std::string startCheckPassed(const std::string &location, const TlsFiles &files);

} // namespace hub

#endif
