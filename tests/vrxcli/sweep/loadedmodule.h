// The command module loaded with dlopen, so that its globals are constructed when it is
// loaded and destroyed when it is closed, and its exports resolved by name. A program that
// loads it this way must not link it.
#ifndef TESTS_VRXCLI_SWEEP_LOADEDMODULE_H
#define TESTS_VRXCLI_SWEEP_LOADEDMODULE_H

#include <string>

#include "vrx/cli/vrxcliutil.h"

namespace sweep
{

// Every exported function and the globals the sweep reads or sets.
#define SWEEP_MODULE_FUNCTIONS(X)                                                                  \
    X(listsystems)                                                                                 \
    X(getCmdLineArgsArray)                                                                         \
    X(getCmdLineArgs)                                                                              \
    X(initAgentInfoStruct)                                                                         \
    X(appendAgentTypeFilterToQuery)                                                                \
    X(appendServerFilterToQuery)                                                                   \
    X(appendProductTypesQuery)                                                                     \
    X(validateServersList)                                                                         \
    X(setupGetNodeHostnameQuery)                                                                   \
    X(processGetNodeHostnameQuery)                                                                 \
    X(getHostnameFromHostaddrResponse)                                                             \
    X(processResponse)                                                                             \
    X(displayInfo)                                                                                 \
    X(deleteValuesArray)                                                                           \
    X(displayNothingReturned)                                                                      \
    X(displayOneParamMessage)                                                                      \
    X(displayTwoParamMessage)                                                                      \
    X(displayThreeParamMessage)                                                                    \
    X(displayUnindentedMessage)                                                                    \
    X(createDeployTableQuery)                                                                      \
    X(displayDeploymentErrorMessage)                                                               \
    X(setupGetManagedSystemInfoQuery)                                                              \
    X(setupGetAgentManagedSystemInfoQuery)                                                         \
    X(setupGetSystemsManagedByAgent)                                                               \
    X(processGetManagedSystemInfoQuery)                                                            \
    X(processGetManagedOSInfoQuery)                                                                \
    X(processGetAgentManagedSystemInfoQuery)                                                       \
    X(processGetSystemsManagedByAgent)                                                             \
    X(isManagedSystemOnline)                                                                       \
    X(doesEntityExist)                                                                             \
    X(encryptString)                                                                               \
    X(decryptString)                                                                               \
    X(confirmCommandExection)

#define SWEEP_MODULE_GLOBALS(X)                                                                    \
    X(m_currentAgentInfo)                                                                          \
    X(m_currentQueryType)

// Pointers to the module's exports, named as the exports are.
struct Exports {
#define SWEEP_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;
#define SWEEP_DECLARE_GLOBAL(name) decltype(&::name) name = nullptr;
    SWEEP_MODULE_FUNCTIONS(SWEEP_DECLARE_FUNCTION)
    SWEEP_MODULE_GLOBALS(SWEEP_DECLARE_GLOBAL)
#undef SWEEP_DECLARE_FUNCTION
#undef SWEEP_DECLARE_GLOBAL
};

class LoadedModule
{
public:
    // Loads the module at `path` and resolves every export; loaded() tells whether it worked
    // and error() why not. Allocates (the dynamic loader does).
    explicit LoadedModule(const char *path);
    // Closes the module; its globals are destroyed.
    ~LoadedModule();
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    bool loaded() const { return handle_ != nullptr && error_.empty(); }
    const std::string &error() const { return error_; }
    const Exports &exports() const { return exports_; }

    // Whether the module at `path` is still mapped (after the last LoadedModule closed it).
    static bool stillMapped(const char *path);

private:
    void *handle_;
    std::string error_;
    Exports exports_;
};

} // namespace sweep

#endif
