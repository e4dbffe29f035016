/* hxcli's allocator (platform/hxcli/hxclijemalloc.cpp), linked into this test program as into
 * hxcli, so that every call below, and every allocation of the test itself, goes through it.
 * The functions are called through opaque pointers: the compiler knows their standard meaning
 * and could otherwise fold a call whose result it thinks it knows. */
#include "platform/hostsvc/hxallocator.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include <unistd.h>

namespace
{

// Passes a function pointer through an empty asm statement that claims to change it. No
// instruction is added, but the compiler must then treat the target as unknown and make the call
// as written.
template <typename Function> Function *opaque(Function *function)
{
    asm volatile("" : "+r"(function));
    return function;
}

bool alignedTo(const void *block, std::size_t alignment)
{
    return reinterpret_cast<std::uintptr_t>(block) % alignment == 0;
}

// About half the address space, more than an allocator can provide, yet still a valid size_t.
// Multiplied by 4 it overflows, which the calloc case below depends on.
const std::size_t kTooLarge = SIZE_MAX / 2;
const std::size_t kPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

TEST(Jemalloc, KeepsTheCLibrarysSemantics)
{
    // Each case frees what it allocates and returns whether the rule held, so a failure is
    // reported by its text and the remaining cases still run.
    const struct {
        const char *what;
        std::function<bool()> holds;
    } cases[] = {
        {"malloc(0) gives a unique pointer",
         [] {
             void *a = opaque(std::malloc)(0);
             void *b = opaque(std::malloc)(0);
             // Both blocks are still held at this point; after a free the same address could
             // rightly come back.
             const bool unique = a && b && a != b;
             opaque(std::free)(a);
             opaque(std::free)(b);
             return unique;
         }},
        {"realloc(p, 0) frees p and gives NULL",
         [] { return opaque(std::realloc)(opaque(std::malloc)(16), 0) == nullptr; }},
        {"realloc(NULL, n) allocates",
         [] {
             void *block = opaque(std::realloc)(nullptr, 40);
             const bool allocated = block && malloc_usable_size(block) >= 40;
             opaque(std::free)(block);
             return allocated;
         }},
        {"realloc keeps the contents",
         [] {
             auto *block = static_cast<char *>(opaque(std::malloc)(10));
             // Ten bytes are the nine digits and the terminating zero, so strcmp can read the
             // moved block as a string.
             std::memcpy(block, "012345678", 10);
             auto *moved = static_cast<char *>(opaque(std::realloc)(block, 100000));
             const bool kept = moved && std::strcmp(moved, "012345678") == 0;
             opaque(std::free)(moved);
             return kept;
         }},
        {"calloc zeroes a reused block",
         [] {
             void *dirty = opaque(std::malloc)(4000);
             // Fills the block with non-zero bytes, so that calloc has something to clear if it
             // gets the same memory back. 1000 items of 4 bytes make the same 4000 bytes, which
             // makes that reuse likely.
             std::memset(dirty, 0xff, 4000);
             opaque(std::free)(dirty);
             auto *block = static_cast<unsigned char *>(opaque(std::calloc)(1000, 4));
             bool zero = block != nullptr;
             // A null block skips the loop, and the first non-zero byte ends it.
             for (int i = 0; zero && i < 4000; ++i)
                 zero = block[i] == 0;
             opaque(std::free)(block);
             return zero;
         }},
        {"posix_memalign refuses an alignment that is not a power of two, untouched",
         [] {
             // The variable starts with its own address, a value that no allocation could give, so
             // finding it unchanged proves that the failed call did not write to it. With 8-byte
             // pointers, 24 is a multiple of the pointer size and is refused only for not being a
             // power of two.
             void *result = &result;
             return opaque(posix_memalign)(&result, 24, 8) == EINVAL && result == &result;
         }},
        {"posix_memalign refuses an alignment below a pointer's",
         [] {
             // Half a pointer's size is still a power of two (4 for 8-byte pointers), so only the
             // lower bound can refuse it.
             void *result = nullptr;
             return opaque(posix_memalign)(&result, sizeof(void *) / 2, 8) == EINVAL;
         }},
        {"posix_memalign aligns",
         [] {
             // Starting from null keeps the free below harmless if the call fails and leaves the
             // variable alone.
             void *result = nullptr;
             const bool aligned =
                 opaque(posix_memalign)(&result, 256, 10) == 0 && alignedTo(result, 256);
             opaque(std::free)(result);
             return aligned;
         }},
        {"aligned_alloc aligns",
         [] {
             // 100 is not a multiple of 64; the request must be served all the same, with all 100
             // bytes usable.
             void *block = opaque(aligned_alloc)(64, 100);
             const bool aligned = block && alignedTo(block, 64) && malloc_usable_size(block) >= 100;
             opaque(std::free)(block);
             return aligned;
         }},
        {"aligned_alloc refuses an alignment that is not a power of two",
         [] {
             // Cleared first, since an EINVAL left by an earlier call would otherwise satisfy the
             // check.
             errno = 0;
             return opaque(aligned_alloc)(48, 96) == nullptr && errno == EINVAL;
         }},
        {"memalign takes an alignment up to a power of two",
         [] {
             // 48 is not a power of two, and the next one is 64, so the block is checked against
             // 64 rather than 48.
             void *block = opaque(memalign)(48, 10);
             const bool aligned = block && alignedTo(block, 64);
             opaque(std::free)(block);
             return aligned;
         }},
        {"valloc aligns to a page",
         [] {
             void *block = opaque(valloc)(1);
             const bool aligned = block && alignedTo(block, kPage);
             opaque(std::free)(block);
             return aligned;
         }},
        {"pvalloc gives whole pages",
         [] {
             // One byte is asked for, and a full page must be usable.
             void *block = opaque(pvalloc)(1);
             const bool whole =
                 block && alignedTo(block, kPage) && malloc_usable_size(block) >= kPage;
             opaque(std::free)(block);
             return whole;
         }},
        {"malloc_usable_size is at least the size asked, for any size",
         [] {
             // From a single byte through odd and small sizes and one just past 4096 up to 4 MiB,
             // so that small and large requests are both covered.
             for (std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{24},
                                      std::size_t{4097}, std::size_t{1} << 22}) {
                 void *block = opaque(std::malloc)(size);
                 const bool enough = block && malloc_usable_size(block) >= size;
                 opaque(std::free)(block);
                 if (!enough)
                     return false;
             }
             return malloc_usable_size(nullptr) == 0;
         }},
        {"free(NULL) does nothing",
         [] {
             // There is no result to look at; coming back from the call is the whole check.
             opaque(std::free)(nullptr);
             return true;
         }},
    };
    for (const auto &tc : cases)
        EXPECT_TRUE(tc.holds()) << tc.what;
}

/* Every call that fails for want of memory is recorded, and no other call is. */
TEST(Jemalloc, RecordsEveryFailedAllocation)
{
    const struct {
        const char *what;
        bool recorded;
        std::function<bool()> behaves; /* what the call gives is what the C library's gives */
    } cases[] = {
        {"malloc", true,
         [] { return opaque(std::malloc)(kTooLarge) == nullptr && errno == ENOMEM; }},
        {"calloc whose product overflows", true,
         [] { return opaque(std::calloc)(kTooLarge, 4) == nullptr && errno == ENOMEM; }},
        {"calloc", true,
         [] { return opaque(std::calloc)(1, kTooLarge) == nullptr && errno == ENOMEM; }},
        {"realloc, the block kept", true,
         [] {
             // A failed realloc leaves the old block valid and still owned by the caller, so it is
             // read and freed through the old pointer.
             auto *block = static_cast<char *>(opaque(std::malloc)(8));
             std::strcpy(block, "kept");
             const bool failed =
                 opaque(std::realloc)(block, kTooLarge) == nullptr && errno == ENOMEM;
             const bool kept = std::strcmp(block, "kept") == 0;
             opaque(std::free)(block);
             return failed && kept;
         }},
        {"aligned_alloc", true,
         [] { return opaque(aligned_alloc)(64, kTooLarge) == nullptr && errno == ENOMEM; }},
        {"posix_memalign", true,
         [] {
             // posix_memalign reports failure by its return value, so errno is not consulted here.
             void *result = nullptr;
             return opaque(posix_memalign)(&result, 64, kTooLarge) == ENOMEM;
         }},
        {"pvalloc whose size rounds past the end", true,
         [] { return opaque(pvalloc)(SIZE_MAX) == nullptr && errno == ENOMEM; }},
        {"operator new", true,
         [] {
             // Only bad_alloc counts as a pass. Should the allocation succeed, the block is
             // released at once and the case returns false.
             try {
                 ::operator delete(::operator new(kTooLarge));
             } catch (const std::bad_alloc &) {
                 return true;
             }
             return false;
         }},
        {"operator new[] (nothrow)", true,
         [] { return ::operator new[](kTooLarge, std::nothrow) == nullptr; }},
        {"aligned operator new (nothrow)", true,
         [] { return ::operator new (kTooLarge, std::align_val_t{64}, std::nothrow) == nullptr; }},
        {"a bad alignment", false,
         [] {
             // The request is refused for its alignment and not for want of memory, so it must
             // leave no record.
             void *result = nullptr;
             return opaque(posix_memalign)(&result, 3, 8) == EINVAL;
         }},
        {"an allocation that succeeds", false,
         [] {
             void *block = opaque(std::malloc)(100);
             opaque(std::free)(block);
             return block != nullptr;
         }},
    };
    // Tested before the loop calls it, since a null function cannot be called; ASSERT ends the
    // test here.
    ASSERT_NE(hxAllocationFailed, nullptr) << "the allocator is not linked in";
    for (const auto &tc : cases) {
        // Records and errno outlive a call, so both are cleared for each case. The two cases that
        // expect no record come after failing ones and would fail if the forgetting did not work.
        hxForgetAllocationFailures();
        errno = 0;
        EXPECT_TRUE(tc.behaves()) << tc.what;
        // Read only after the case has run. Comparing with zero asks whether a failure was
        // recorded, not how many.
        EXPECT_EQ(hxAllocationFailed() != 0, tc.recorded) << tc.what;
    }
    hxForgetAllocationFailures();
    EXPECT_EQ(hxAllocationFailed(), 0);
}

} // namespace
