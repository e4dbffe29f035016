/*
 * The check of the files that the client of an https:// hub is named (HX_TLS_CERT,
 * HX_TLS_KEY, HX_TLS_CA, or hxcli's --tls-cert, --tls-key, --tls-ca), made before any
 * connection: a mistake of the user's own files is told as such, naming the file, and not
 * as a hub that cannot be reached.
 */
#ifndef PLATFORM_HUB_CLIENT_HUBNETFILES_H
#define PLATFORM_HUB_CLIENT_HUBNETFILES_H

#include "platform/base/hxstatus.h"
#include "platform/hub/client/hubnetsettings.h"

namespace hub
{

/* Ok when every file `settings` names can be read and used: the certificate and the CA file
 * hold PEM certificates, the key a PEM private key that matches the certificate. Otherwise
 * kLocalFileUnreadable (missing, not a file, not readable: the system's reason) or
 * kLocalFileUnusable (read but not usable), each naming the file. */
hx::Status checkTlsFiles(const NetSettings &settings);

} // namespace hub

#endif
