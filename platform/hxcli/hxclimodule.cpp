#include "platform/hxcli/hxclimodule.h"

#include <dlfcn.h>

namespace hx
{

CommandModule::~CommandModule()
{
    if (handle_ != nullptr)
        dlclose(handle_);
}

Status CommandModule::load(const std::string &loadPath, const std::string &path, const char *entry)
{
    /* RTLD_NOW: a host service the module needs but this host lacks is reported here,
     * not as a crash in the middle of the command. */
    if (handle_ != nullptr)
        dlclose(handle_);
    entry_ = nullptr;
    handle_ = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char *why = dlerror();
        return Status::failure("cannot load the command module " + path + ": " +
                               (why ? why : "unknown error"));
    }
    dlerror();
    void *symbol = dlsym(handle_, entry);
    if (symbol == nullptr)
        return Status::failure("the command module " + path + " has no entry '" + entry + "'");
    entry_ = reinterpret_cast<CommandEntry>(symbol);
    return Status();
}

} // namespace hx
