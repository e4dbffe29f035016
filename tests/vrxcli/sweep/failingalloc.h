// An allocator that a test program interposes (it defines malloc and its kin) to make the
// N-th allocation fail, and that counts the blocks alive, so a test can show that every
// path releases what it obtained. Not for sanitized builds: the sanitizers own malloc.
//
// Allocations are counted (and may fail) only while armed and while the exemption, when one
// is set, says no: a test exempts the services of its fake host, whose failures a real host
// would report itself. Live blocks are counted always, exempt or not.
#ifndef TESTS_VRXCLI_SWEEP_FAILINGALLOC_H
#define TESTS_VRXCLI_SWEEP_FAILINGALLOC_H

namespace failalloc
{

/* From now on, the failAt-th counted allocation (1-based) fails, and only that one.
 * arm(kNever) counts the allocations without failing any. */
const unsigned long kNever = ~0ul;
void arm(unsigned long failAt);
/* No allocation fails or is counted any more. */
void disarm();
/* Counted allocations attempted since the last arm. */
unsigned long attempts();
/* Whether the armed failure has happened. */
bool injected();
/* Blocks obtained and not yet released, process-wide. */
long liveBlocks();
/* Allocations made while `isExempt()` answers true are neither counted nor failed; null
 * removes the exemption. The function must not allocate. */
void exempt(bool (*isExempt)());

} // namespace failalloc

#endif
