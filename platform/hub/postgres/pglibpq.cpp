/*
 * Loads libpq with dlopen and fills a table with the addresses of its functions. loadLibPq() does
 * this once, under a once_flag, and keeps the outcome in a static Loaded, so later callers get the
 * same table or the same failure; a failed load is not tried again.
 */
#include "platform/hub/postgres/pglibpq.h"

#include "platform/hub/core/hubstatus.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace hub::postgres
{

namespace
{

/* The soname of libpq's ABI, which has been 5 since PostgreSQL 8.1. */
constexpr const char kLibPqName[] = "libpq.so.5";

struct Loaded {
    LibPq api{};
    hx::Status status;
    bool loaded = false;
};

Loaded &loaded()
{
    static Loaded state;
    return state;
}

hx::Status load(LibPq &api)
{
    /* Never closed: the connections it serves may live until the process ends. */
    void *library = dlopen(kLibPqName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror() clears its message when read, so it is called once and kept.
        const char *why = dlerror();
        return hx::Status(kUnreachable,
                          std::string("the PostgreSQL client library cannot be loaded: ") +
                              (why ? why : kLibPqName));
    }
// Stops at the first name the library lacks; the table is then only partly filled, which is why
// loadLibPq() gives out null instead.
#define HUB_LIBPQ_LOAD(name)                                                                       \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name));                        \
    if (!api.name)                                                                                 \
        return hx::Status(kUnreachable, "the PostgreSQL client library has no " #name);
    HUB_LIBPQ_FUNCTIONS(HUB_LIBPQ_LOAD)
#undef HUB_LIBPQ_LOAD
    return hx::Status();
}

} // namespace

hx::Status loadLibPq(const LibPq *&api)
{
    static std::once_flag once;
    Loaded &state = loaded();
    std::call_once(once, [&state] {
        state.status = load(state.api);
        state.loaded = state.status.ok();
    });
    api = state.loaded ? &state.api : nullptr;
    return state.status;
}

} // namespace hub::postgres
