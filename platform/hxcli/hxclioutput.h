/*
 * hxcli's standard output: the texts it writes there itself, and the check, once the command
 * has run, that everything reached it. A failed write ends hxcli with 74 (sysexits' EX_IOERR)
 * and the system's reason on standard error, whatever the command made of it. A broken pipe
 * means the reader wants no more: with SIGPIPE at its default the system ends hxcli at once,
 * and with SIGPIPE ignored hxcli ends with 74 and no message.
 */
#ifndef PLATFORM_HXCLI_HXCLIOUTPUT_H
#define PLATFORM_HXCLI_HXCLIOUTPUT_H

#include "platform/cmdline/cmdexit.h"

#include <string>

namespace hx
{

constexpr int kExitOutput = cmdline::kExitIo;

/* Opens what is closed of descriptors 0, 1 and 2 on /dev/null, for the other direction: no
 * file that hxcli opens (the hub) takes one of their numbers and receives the listing, and
 * using a closed stream still fails as it would have. */
void reserveStandardDescriptors();

/* Writes `text` to standard output and flushes it. 0, or the errno of the failure. */
int writeStandardOutput(const std::string &text);

/* Flushes standard output. 0, or the errno of a failure now or of an earlier write. */
int finishStandardOutput();

/* Says on standard error that `what` ("the listing") could not be written and why (nothing
 * for a broken pipe), and returns kExitOutput. */
int outputFailure(const char *what, int error);

} // namespace hx

#endif /* PLATFORM_HXCLI_HXCLIOUTPUT_H */
