/*
 * The host's resource and message files, found in one directory and each read at most
 * once per process, when it is first needed. Running out of memory while one is read throws
 * std::bad_alloc and leaves nothing remembered of it, so the file is read anew when next needed.
 *
 * The directory is the session's resourceDir when set; otherwise share/hxcli/resources of
 * the installation whose lib/hxcli/ holds this library, so an installed or built tree finds
 * its own files wherever it lies.
 */
#ifndef PLATFORM_HOSTSVC_HXRESOURCES_H
#define PLATFORM_HOSTSVC_HXRESOURCES_H

#include "platform/hostsvc/hxcatalogue.h"

#include <string>

namespace hx
{

/* The directory the resource files are read from. */
std::string resourceDirectory();

/* Sets `catalogue` to the parsed catalogue of `fileName` (a plain file name: no directory
 * part, not starting with '.'), or to null on a failure that says why. A file that failed
 * once fails again without being read anew. The catalogue lives until the process ends. */
Status loadCatalogue(const char *fileName, const Catalogue *&catalogue);

/* Forgets every catalogue read so far (for tests that change the directory). */
void forgetCatalogues();

} // namespace hx

#endif /* PLATFORM_HOSTSVC_HXRESOURCES_H */
