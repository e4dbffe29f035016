#include "platform/hxcli/hxclimodule.h"

#include <dlfcn.h>

namespace hx {

CommandModule::~CommandModule()
{
    if (handle_ != nullptr)
        dlclose(handle_);
}

bool CommandModule::load(const std::string &path, const char *entry, std::string &error)
{
    /* RTLD_NOW: a host service the module needs but this host lacks is reported here,
     * not as a crash in the middle of the command. */
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char *why = dlerror();
        error = "cannot load the command module " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    dlerror();
    void *symbol = dlsym(handle_, entry);
    if (symbol == nullptr) {
        error = "the command module " + path + " has no entry '" + entry + "'";
        return false;
    }
    entry_ = reinterpret_cast<CommandEntry>(symbol);
    return true;
}

} // namespace hx
