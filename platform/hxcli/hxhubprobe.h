/* A check, before a command runs, that the hub opens and holds the tables and columns the
 * commands read. */
#ifndef PLATFORM_HXCLI_HXHUBPROBE_H
#define PLATFORM_HXCLI_HXHUBPROBE_H

#include "platform/base/hxstatus.h"

#include <string>

namespace hx
{

/* Ok when `location` opens as a hub; otherwise why not, in words for the user. The hub is
 * never created or changed. The check sets the session's hubPath to `location`, and its hub
 * client keeps the hub open for the command's requests. */
Status probeHub(const std::string &location);

/* When the hub is a list of servers, a trace line (error and detail) naming the server that
 * answered the command's last request, its password masked. */
void traceHubServer();

} // namespace hx

#endif /* PLATFORM_HXCLI_HXHUBPROBE_H */
