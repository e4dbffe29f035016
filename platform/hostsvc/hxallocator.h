/*
 * What the host asks of the allocator of the process it runs in: whether an allocation failed
 * for want of memory. The executable defines these functions when the allocator it links can
 * answer (hxcli's platform/hxcli/hxclijemalloc.cpp); the host library only declares them,
 * weak, so that it never depends on which allocator that is. Each is null in a process that
 * does not define it, and the host then knows of a failed allocation only through the
 * services' own failures.
 *
 * Each may be called from any thread; they allocate nothing and are safe in a signal handler.
 */
#ifndef PLATFORM_HOSTSVC_HXALLOCATOR_H
#define PLATFORM_HOSTSVC_HXALLOCATOR_H

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero when an allocation has failed for want of memory (malloc or one of its kin gave
 * NULL) since the process began or since the last hxForgetAllocationFailures(). */
int hxAllocationFailed(void) __attribute__((weak));

/* Forgets the failures so far; the session calls it when a command ends, so that the next one
 * begins with none. */
void hxForgetAllocationFailures(void) __attribute__((weak));

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_HOSTSVC_HXALLOCATOR_H */
