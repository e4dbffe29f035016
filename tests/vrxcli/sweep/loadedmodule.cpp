/*
 * Loads a shared object, looks up by name the functions and globals listed in two macros, and
 * closes it on destruction, keeping the text of a failure in error_.
 */
#include "tests/vrxcli/sweep/loadedmodule.h"

#include <dlfcn.h>

namespace sweep
{

LoadedModule::LoadedModule(const char *path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL))
{
    if (handle_ == nullptr) {
        const char *why = dlerror();
        error_ = why != nullptr ? why : "dlopen failed";
        return;
    }
    auto resolve = [this](const char *name) {
        void *symbol = dlsym(handle_, name);
        // Keeps the first missing name; the later ones are still looked up.
        if (symbol == nullptr && error_.empty())
            error_ = std::string("not exported: ") + name;
        return symbol;
    };
#define SWEEP_RESOLVE(name)                                                                        \
    exports_.name = reinterpret_cast<decltype(exports_.name)>(resolve(#name));
    SWEEP_MODULE_FUNCTIONS(SWEEP_RESOLVE)
    SWEEP_MODULE_GLOBALS(SWEEP_RESOLVE)
#undef SWEEP_RESOLVE
}

LoadedModule::~LoadedModule()
{
    if (handle_ != nullptr)
        dlclose(handle_);
}

bool LoadedModule::stillMapped(const char *path)
{
    // RTLD_NOLOAD only finds an object already loaded, but a hit adds a reference, which the
    // dlclose below gives back.
    void *handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

} // namespace sweep
