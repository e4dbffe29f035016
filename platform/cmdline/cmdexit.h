/*
 * The exit status of hxcli, hxhub and hxhubd, one scheme for the three (sysexits.h's codes
 * where one fits; README.md's table says the same):
 *
 *   0      done
 *   1-63   hxcli: the command's own code (2 not authorised, 8 a request failed, ...);
 *          hxhub: 1 a failure none of the codes below names
 *   64     the command line is wrong (EX_USAGE)
 *   65     the data is not what a hub may hold (EX_DATAERR; hxhub import)
 *   66     a file the user named (a CSV, a TLS certificate, key or CA) is missing or cannot
 *          be read (EX_NOINPUT)
 *   69     the hub cannot be reached or opened, whatever its kind (EX_UNAVAILABLE)
 *   70     a piece of the program itself cannot be loaded or set up (EX_SOFTWARE)
 *   71     stopped by an internal error
 *   74     an input or output failed while it was read or written (EX_IOERR)
 *   75     out of memory: running it again may succeed (EX_TEMPFAIL)
 *   78     a file the user named is read but cannot be used: a certificate that does not
 *          parse, a key that does not match it (EX_CONFIG)
 */
#ifndef PLATFORM_CMDLINE_CMDEXIT_H
#define PLATFORM_CMDLINE_CMDEXIT_H

namespace cmdline
{

constexpr int kExitOk = 0;
constexpr int kExitUsage = 64;
constexpr int kExitData = 65;
constexpr int kExitNoInput = 66;
constexpr int kExitUnavailable = 69;
constexpr int kExitSoftware = 70;
constexpr int kExitInternal = 71;
constexpr int kExitIo = 74;
constexpr int kExitTempFail = 75;
constexpr int kExitConfig = 78;

} // namespace cmdline

#endif /* PLATFORM_CMDLINE_CMDEXIT_H */
