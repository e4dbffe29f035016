/*
 * Module-internal operations that the listing command and the utilities share. They report
 * running out of memory by throwing std::bad_alloc, for the exported function that calls
 * them to end at its boundary (vrxclimemory.h).
 */
#ifndef VRX_CLI_VRXCLISHARED_H
#define VRX_CLI_VRXCLISHARED_H

#include "host/vrxstring.h"
#include "vrx/vrxarryi.h"

namespace vrxcli
{

/* The scan of getCmdLineArgsArray. The values are appended all at once, so when memory runs
 * out the value list keeps the size it had. */
void collectOptionValues(int argc, char **argv, VRX::Array<VRX::String> &optionNames,
                         VRX::Array<VRX::String> &values, bool upperCase);

/* The work of the parameter wrappers: displayMsg with heap copies of the `count` texts
 * (null read as empty), freed in parameter order. Nothing is shown when a copy cannot be
 * made. */
void showMessage(const char *const *texts, int count, const char *key, const char *file, bool flag);

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLISHARED_H */
