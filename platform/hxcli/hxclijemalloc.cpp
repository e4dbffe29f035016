/*
 * hxcli's allocator: the C library's allocation functions (those glibc lets a program replace,
 * "Replacing malloc" in its manual) defined here and served by jemalloc, so that the whole
 * process, the command module included, allocates through jemalloc, and so that every
 * allocation that fails for want of memory is known: the host asks through
 * platform/hostsvc/hxallocator.h, whose failure record is defined at the end of this file.
 * jemalloc's non-standard API (mallocx, rallocx, sdallocx, ...) serves all but plain malloc and
 * free, which go to its own malloc and free for their fast path.
 *
 * glibc's semantics are kept where jemalloc's API differs: malloc(0) gives a unique pointer,
 * realloc(p, 0) frees p and gives NULL, calloc refuses a product that overflows, and a failure
 * sets errno to ENOMEM (posix_memalign returns it instead). The C++ library's operators new
 * and delete are replaced as well, so that jemalloc's own, which its library also exports, do
 * not serve them past the record of failures; a sized delete is jemalloc's sized free.
 */
#include "platform/hostsvc/hxallocator.h"

#include <jemalloc/jemalloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <new>

#include <dlfcn.h>
#include <unistd.h>

namespace
{

/* Set by every failure for want of memory; lock-free, so that it may be set from anywhere. */
std::atomic<int> allocationFailed{0};
static_assert(std::atomic<int>::is_always_lock_free);

/* Records a failure for want of memory and gives the NULL that reports it. */
void *failed() noexcept
{
    allocationFailed.store(1, std::memory_order_relaxed);
    errno = ENOMEM;
    return nullptr;
}

bool isPowerOfTwo(std::size_t n) noexcept
{
    return n != 0 && (n & (n - 1)) == 0;
}

std::size_t pageSize() noexcept
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

/* jemalloc's own malloc and free, found before main beside its mallocx; null until then, or
 * when they cannot be found, and mallocx and dallocx serve. They have a fast path for a thread
 * cache hit that mallocx and dallocx lack: 3 % of a 10^6 listing. */
using MallocFunction = void *(*)(std::size_t) noexcept;
using FreeFunction = void (*)(void *) noexcept;
std::atomic<MallocFunction> jemallocMalloc{nullptr};
std::atomic<FreeFunction> jemallocFree{nullptr};

/* The definitions of malloc and free that come after this program's own are jemalloc's when
 * they lie in the library that defines mallocx. */
__attribute__((constructor)) void findJemallocMallocAndFree()
{
    void *const nextMalloc = dlsym(RTLD_NEXT, "malloc");
    void *const nextFree = dlsym(RTLD_NEXT, "free");
    void *const ownMallocx = dlsym(RTLD_DEFAULT, "mallocx");
    Dl_info mallocLibrary, freeLibrary, mallocxLibrary;
    if (!nextMalloc || !nextFree || !ownMallocx || !dladdr(nextMalloc, &mallocLibrary) ||
        !dladdr(nextFree, &freeLibrary) || !dladdr(ownMallocx, &mallocxLibrary))
        return;
    if (mallocLibrary.dli_fbase != mallocxLibrary.dli_fbase ||
        freeLibrary.dli_fbase != mallocxLibrary.dli_fbase)
        return;
    jemallocMalloc.store(reinterpret_cast<MallocFunction>(nextMalloc), std::memory_order_relaxed);
    jemallocFree.store(reinterpret_cast<FreeFunction>(nextFree), std::memory_order_relaxed);
}

/* jemalloc's mallocx takes no size 0: the smallest block stands for it, unique as any. */
void *allocate(std::size_t size, int flags) noexcept
{
    const MallocFunction fastMalloc = jemallocMalloc.load(std::memory_order_relaxed);
    void *block =
        flags == 0 && fastMalloc ? fastMalloc(size) : mallocx(size != 0 ? size : 1, flags);
    return block ? block : failed();
}

/* An aligned block; `alignment` is a power of two. */
void *allocateAligned(std::size_t alignment, std::size_t size) noexcept
{
    return allocate(size, MALLOCX_ALIGN(alignment));
}

/* operator new: on failure the new handler is called until it gives up (throws). */
void *allocateOrThrow(std::size_t size, int flags)
{
    for (;;) {
        if (void *block = allocate(size, flags))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void *allocateOrNull(std::size_t size, int flags) noexcept
{
    try {
        return allocateOrThrow(size, flags);
    } catch (...) {
        return nullptr;
    }
}

int alignedFlags(std::align_val_t alignment) noexcept
{
    return MALLOCX_ALIGN(static_cast<std::size_t>(alignment));
}

void release(void *block, int flags) noexcept
{
    const FreeFunction fastFree = jemallocFree.load(std::memory_order_relaxed);
    if (flags == 0 && fastFree)
        fastFree(block);
    else if (block)
        dallocx(block, flags);
}

/* The size given to a sized delete is the one asked of new, 0 taken as 1 as allocate does. */
void releaseSized(void *block, std::size_t size, int flags) noexcept
{
    if (block)
        sdallocx(block, size != 0 ? size : 1, flags);
}

} // namespace

/* jemalloc's settings, read when it starts (MALLOC_CONF in the environment wins). The peak of
 * a 10^6 listing: 254 MB with jemalloc's defaults; with one arena, 226 to 241 MB with a decay
 * of one second (the decay is in time, so the slower the run, the more goes back), 217 to
 * 223 MB with a quarter of a second, for about 2 % of the time (sqlite3 -column: 163 MB).
 *   narenas:1          one arena for every thread: the cells the reading thread allocates
 *                      and the main thread frees make room for the rows the module builds;
 *   dirty_decay_ms:250 freed pages go back within a quarter of a second rather than ten.
 * Purging at once once a large answer is handed over (dirty_decay_ms 0) took the peak down to
 * 215 MB but made the listing 4 to 8 % slower. */
const char *malloc_conf = "narenas:1,dirty_decay_ms:250";

void *operator new(std::size_t size)
{
    return allocateOrThrow(size, 0);
}
void *operator new[](std::size_t size)
{
    return allocateOrThrow(size, 0);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return allocateOrNull(size, 0);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return allocateOrNull(size, 0);
}
void *operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, alignedFlags(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, alignedFlags(alignment));
}
void *operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return allocateOrNull(size, alignedFlags(alignment));
}
void *operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    return allocateOrNull(size, alignedFlags(alignment));
}

void operator delete(void *block) noexcept
{
    release(block, 0);
}
void operator delete[](void *block) noexcept
{
    release(block, 0);
}
void operator delete(void *block, const std::nothrow_t &) noexcept
{
    release(block, 0);
}
void operator delete[](void *block, const std::nothrow_t &) noexcept
{
    release(block, 0);
}
void operator delete(void *block, std::size_t size) noexcept
{
    releaseSized(block, size, 0);
}
void operator delete[](void *block, std::size_t size) noexcept
{
    releaseSized(block, size, 0);
}
void operator delete(void *block, std::align_val_t alignment) noexcept
{
    release(block, alignedFlags(alignment));
}
void operator delete[](void *block, std::align_val_t alignment) noexcept
{
    release(block, alignedFlags(alignment));
}
void operator delete(void *block, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    release(block, alignedFlags(alignment));
}
void operator delete[](void *block, std::align_val_t alignment, const std::nothrow_t &) noexcept
{
    release(block, alignedFlags(alignment));
}
void operator delete(void *block, std::size_t size, std::align_val_t alignment) noexcept
{
    releaseSized(block, size, alignedFlags(alignment));
}
void operator delete[](void *block, std::size_t size, std::align_val_t alignment) noexcept
{
    releaseSized(block, size, alignedFlags(alignment));
}

extern "C" {

void *malloc(std::size_t size) noexcept
{
    return allocate(size, 0);
}

void free(void *block) noexcept
{
    release(block, 0);
}

void *calloc(std::size_t count, std::size_t size) noexcept
{
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total))
        return failed();
    return allocate(total, MALLOCX_ZERO);
}

void *realloc(void *block, std::size_t size) noexcept
{
    if (!block)
        return allocate(size, 0);
    if (size == 0) {
        dallocx(block, 0);
        return nullptr;
    }
    void *moved = rallocx(block, size, 0);
    return moved ? moved : failed();
}

/* C17: the alignment must be a power of two (glibc 2.38 checks it too). */
void *aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    if (!isPowerOfTwo(alignment)) {
        errno = EINVAL;
        return nullptr;
    }
    return allocateAligned(alignment, size);
}

/* As glibc's: an alignment that is not a power of two is taken up to the next one. */
void *memalign(std::size_t alignment, std::size_t size) noexcept
{
    if (alignment > SIZE_MAX / 2 + 1) {
        errno = EINVAL;
        return nullptr;
    }
    std::size_t rounded = 1;
    while (rounded < alignment)
        rounded <<= 1;
    return allocateAligned(rounded, size);
}

int posix_memalign(void **result, std::size_t alignment, std::size_t size) noexcept
{
    if (!isPowerOfTwo(alignment) || alignment % sizeof(void *) != 0)
        return EINVAL;
    const int savedErrno = errno;
    void *block = allocateAligned(alignment, size);
    errno = savedErrno;
    if (!block)
        return ENOMEM;
    *result = block;
    return 0;
}

void *valloc(std::size_t size) noexcept
{
    return allocateAligned(pageSize(), size);
}

/* The size taken up to a whole number of pages. */
void *pvalloc(std::size_t size) noexcept
{
    const std::size_t page = pageSize();
    if (size > SIZE_MAX - (page - 1))
        return failed();
    return allocateAligned(page, (size + page - 1) & ~(page - 1));
}

std::size_t malloc_usable_size(void *block) noexcept
{
    return block ? sallocx(block, 0) : 0;
}

int hxAllocationFailed(void)
{
    return allocationFailed.load(std::memory_order_relaxed);
}

void hxForgetAllocationFailures(void)
{
    allocationFailed.store(0, std::memory_order_relaxed);
}
} // extern "C"
