/* Loading a command's module and calling its entry. */
#ifndef PLATFORM_HXCLI_HXCLIMODULE_H
#define PLATFORM_HXCLI_HXCLIMODULE_H

#include "platform/base/hxstatus.h"

#include <string>

namespace hx
{

/* The entry every command module exports for each of its commands. */
using CommandEntry = int (*)(int argc, char **argv, char **msgBuf, char *response, int status,
                             void *requestContext, char *completionFlag, char *queryReadyFlag,
                             void *requestHandle);

/* A loaded module; unloaded (its static objects destroyed) when this is destroyed. */
class CommandModule
{
public:
    CommandModule() = default;
    ~CommandModule();
    CommandModule(const CommandModule &) = delete;
    CommandModule &operator=(const CommandModule &) = delete;

    /* Loads the module at `loadPath` (the file `path` names, spelled for the loader), every
     * symbol bound now, and resolves `entry`. A failure says, for the user, which of the two
     * failed and why, naming the module by `path`. */
    Status load(const std::string &loadPath, const std::string &path, const char *entry);

    CommandEntry entry() const { return entry_; }

private:
    void *handle_ = nullptr;
    CommandEntry entry_ = nullptr;
};

} // namespace hx

#endif /* PLATFORM_HXCLI_HXCLIMODULE_H */
