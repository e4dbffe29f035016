/* A check, before a command runs, that the hub file opens and holds the tables and columns
 * the commands read. */
#ifndef PLATFORM_HXCLI_HXHUBPROBE_H
#define PLATFORM_HXCLI_HXHUBPROBE_H

#include <string>

namespace hx {

/* True when `path` opens read-only as a hub; otherwise false with `error` saying why. The
 * file is never created or changed. The check sets the session's hubPath to `path` and opens
 * the session's hub connection on it, which the command's requests then reuse. */
bool probeHub(const std::string &path, std::string &error);

} // namespace hx

#endif /* PLATFORM_HXCLI_HXHUBPROBE_H */
