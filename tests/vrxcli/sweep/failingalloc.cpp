// The interposed allocator: forwards to glibc's own entry points.

#include "tests/vrxcli/sweep/failingalloc.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
// glibc's own entry points; calling malloc here instead would come back into the replacements
// below.
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void __libc_free(void *);
void *__libc_memalign(std::size_t, std::size_t);
}

namespace
{

std::atomic<unsigned long> armedAt{0};
std::atomic<unsigned long> attemptCount{0};
std::atomic<bool> failureInjected{false};
std::atomic<long> live{0};
std::atomic<bool (*)()> exemption{nullptr};

// True when this allocation is the one to fail.
bool shouldFail()
{
    unsigned long at = armedAt.load(std::memory_order_relaxed);
    if (at == 0)
        return false;
    // Asked before counting, so exempt allocations do not shift the number of the one to fail.
    bool (*isExempt)() = exemption.load(std::memory_order_relaxed);
    if (isExempt != nullptr && isExempt())
        return false;
    // fetch_add returns the old value, so the first allocation counted after arm gets n = 1. With
    // arm(3) the third fails, and the fourth, n = 4, goes through again.
    unsigned long n = attemptCount.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n != at)
        return false;
    failureInjected.store(true, std::memory_order_relaxed);
    return true;
}

void *counted(void *block)
{
    if (block != nullptr)
        live.fetch_add(1, std::memory_order_relaxed);
    return block;
}

} // namespace

namespace failalloc
{

void arm(unsigned long failAt)
{
    attemptCount.store(0);
    failureInjected.store(false);
    // Stored last, so that counting starts from cleared counters.
    armedAt.store(failAt);
}

void disarm()
{
    armedAt.store(0);
}
unsigned long attempts()
{
    return attemptCount.load();
}
bool injected()
{
    return failureInjected.load();
}
long liveBlocks()
{
    return live.load();
}
void exempt(bool (*isExempt)())
{
    exemption.store(isExempt);
}

} // namespace failalloc

extern "C" {

void *malloc(std::size_t size)
{
    if (shouldFail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return counted(__libc_malloc(size));
}

void *calloc(std::size_t count, std::size_t size)
{
    if (shouldFail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return counted(__libc_calloc(count, size));
}

void free(void *block)
{
    // A null block was never counted, so it must not lower the live count.
    if (block == nullptr)
        return;
    live.fetch_sub(1, std::memory_order_relaxed);
    __libc_free(block);
}

void *realloc(void *block, std::size_t size)
{
    // malloc decides on failure and counts the new block.
    if (block == nullptr)
        return malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    // On failure the old block stays valid, still counted and still the caller's.
    if (shouldFail()) {
        errno = ENOMEM;
        return nullptr;
    }
    // One block takes the place of another, so the live count stays as it is.
    return __libc_realloc(block, size);
}

void *memalign(std::size_t alignment, std::size_t size)
{
    if (shouldFail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return counted(__libc_memalign(alignment, size));
}

void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **out, std::size_t alignment, std::size_t size)
{
    // memalign has already counted the block; a failure is reported by return value and leaves the
    // caller's pointer unwritten.
    void *block = memalign(alignment, size);
    if (block == nullptr)
        return ENOMEM;
    *out = block;
    return 0;
}

} // extern "C"
