/*
 * The version column of a listing row: the system's VERSION, ".", and its level suffix.
 */
#ifndef VRX_CLI_VRXCLIVERSION_H
#define VRX_CLI_VRXCLIVERSION_H

#include "host/vrxstring.h"

namespace vrxcli
{

/* A heap text (released with free) of `version` (null counts as empty), "." and `level`,
 * made in one block from known lengths. Throws std::bad_alloc. */
char *versionCell(const char *version, const VRX::String &level);

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLIVERSION_H */
