/*
 * What the host asks of the allocator of the process it runs in. The executable defines each
 * of these functions that the allocator it links can answer (hxcli's
 * platform/hxcli/hxclijemalloc.cpp defines the record of failures); the host library only
 * declares them, weak, so that it never depends on which allocator that is. Each is null in a
 * process that does not define it, and the host then does without: no failed allocation is
 * known to it but through the services' own failures, and freed memory is returned as the
 * allocator is set to.
 *
 * Each may be called from any thread. hxAllocationFailed and hxForgetAllocationFailures
 * allocate nothing and are safe in a signal handler.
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

/* From now on memory the process frees goes back to the system at once rather than being kept
 * for later allocations; what is already freed and kept goes back now. */
void hxReturnFreedMemoryPromptly(void) __attribute__((weak));

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_HOSTSVC_HXALLOCATOR_H */
