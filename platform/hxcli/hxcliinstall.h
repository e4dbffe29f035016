/*
 * Where hxcli finds its own installation: the directory above the bin/ directory that
 * holds the running program (read from /proc/self/exe), with lib/hxcli/ for the command
 * modules (beside the project's other private libraries) and share/hxcli/ for the resources
 * and the sample hub. The build tree has the same layout (build/lib/hxcli is build/lib).
 */
#ifndef PLATFORM_HXCLI_HXCLIINSTALL_H
#define PLATFORM_HXCLI_HXCLIINSTALL_H

#include "platform/base/hxstatus.h"

#include <string>

namespace hx
{

struct Installation {
    std::string prefix;     /* the directory above bin/ */
    std::string programDir; /* prefix + "/bin", as the running program's path spells it */

    /* The module's path as it is shown. */
    std::string modulePath(const char *moduleFile) const
    {
        return prefix + "/lib/hxcli/" + moduleFile;
    }
    /* The same file as the path to load it by, spelled as the loader spells hxcli's own
     * RUNPATH ($ORIGIN/../lib/hxcli): the loader then knows the directory of the module's
     * libraries as one it has searched already, and does not look for them again in every
     * hardware subdirectory. */
    std::string moduleLoadPath(const char *moduleFile) const
    {
        return programDir + "/../lib/hxcli/" + moduleFile;
    }
    std::string resourceDir() const { return prefix + "/share/hxcli/resources"; }
    std::string sampleHub() const { return prefix + "/share/hxcli/samplehub.db"; }
};

/* Finds the installation of the running program; a failure says why it cannot. */
Status findInstallation(Installation &installation);

} // namespace hx

#endif /* PLATFORM_HXCLI_HXCLIINSTALL_H */
