/*
 * Running out of memory inside the module.
 *
 * Inside the module, a failed allocation is a std::bad_alloc: VRX::String, VRX::Array and
 * the standard library throw it, and the module's own malloc and strdup calls go through
 * allocate() and duplicate(), which throw it too. Every exported function ends it at its
 * boundary, so that it never leaves the module: the function leaves "099E@S" in the message
 * buffer when it has one, sets the completion flag when it takes one that its failures set,
 * and returns kCodeFailed (vrxclicodes.h) when it has a result. Owners (vrxcliowners.h)
 * release on the way out what was obtained before. VRX::IndexOutOfBoundsException is not
 * caught.
 *
 *   int someFunction(char **msgBuf, char *completionFlag)
 *   {
 *       VRXCLI_TRACE_RESULT("someFunction");
 *       try {
 *           ...
 *       } catch (const std::bad_alloc &) {
 *           VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag);
 *       }
 *   }
 */
#ifndef VRX_CLI_VRXCLIMEMORY_H
#define VRX_CLI_VRXCLIMEMORY_H

#include <cstddef>
#include <new>

#include "vrx/cli/vrxclicodes.h"

namespace vrxcli
{

/* Leaves "099E@S" in the message buffer and sets the completion flag to 'Y', each when
 * given (not null). Returns kCodeFailed. */
int reportOutOfMemory(char **msgBuf, char *completionFlag) noexcept;

/* malloc(size), or std::bad_alloc. */
void *allocate(std::size_t size);
/* strdup(text), null read as the empty text, or std::bad_alloc. */
char *duplicate(const char *text);

} // namespace vrxcli

/* The handler of an exported function with an int result (trace scope open): returns
 * kCodeFailed, leaving "099E@S" and the completion flag as given (either may be nullptr). */
#define VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, completionFlag)                                        \
    do {                                                                                           \
        VRXCLI_ERROR("out of memory");                                                             \
        VRXCLI_RETURN(::vrxcli::reportOutOfMemory((msgBuf), (completionFlag)));                    \
    } while (0)

/* The handler of an exported function without a result (trace scope open): leaves
 * "099E@S" when it has a message buffer (else nullptr). */
#define VRXCLI_REPORT_OUT_OF_MEMORY(msgBuf)                                                        \
    do {                                                                                           \
        VRXCLI_ERROR("out of memory");                                                             \
        ::vrxcli::reportOutOfMemory((msgBuf), nullptr);                                            \
    } while (0)

#endif /* VRX_CLI_VRXCLIMEMORY_H */
