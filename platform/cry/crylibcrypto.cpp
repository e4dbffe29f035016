#include "platform/cry/crylibcrypto.h"

#include <dlfcn.h>

#include <mutex>

namespace cry
{

namespace
{

/* The soname of OpenSSL 3's libcrypto. */
constexpr const char kLibCryptoName[] = "libcrypto.so.3";

bool load(LibCrypto &api) noexcept
{
    /* Never closed: OpenSSL keeps per-thread state that lives until the process ends. */
    void *library = dlopen(kLibCryptoName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
#define CRY_LIBCRYPTO_LOAD(name)                                                                   \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name));                        \
    if (api.name == nullptr)                                                                       \
        return false;
    CRY_LIBCRYPTO_FUNCTIONS(CRY_LIBCRYPTO_LOAD)
#undef CRY_LIBCRYPTO_LOAD
    return true;
}

} // namespace

const LibCrypto *libCrypto() noexcept
{
    static LibCrypto api{};
    static bool loaded = false;
    static std::once_flag once;
    try {
        std::call_once(once, [] { loaded = load(api); });
    } catch (...) {
        return nullptr; /* the once flag could not be taken: tried again next time */
    }
    return loaded ? &api : nullptr;
}

} // namespace cry
