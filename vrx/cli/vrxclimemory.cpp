/*
 * Turns a null from malloc or strdup into std::bad_alloc and, at the module's boundary, that
 * exception into a message, a flag and a return code.
 */
#include "vrx/cli/vrxclimemory.h"

#include <cstdlib>
#include <cstring>

#include "vrx/cli/vrxclitext.h"

namespace vrxcli
{

int reportOutOfMemory(char **msgBuf, char *completionFlag) noexcept
{
    if (msgBuf != nullptr)
        setMessage(msgBuf, kMsgFailure);
    if (completionFlag != nullptr)
        *completionFlag = 'Y';
    return kCodeFailed;
}

void *allocate(std::size_t size)
{
    // malloc rather than new, because deleteValuesArray gives such blocks to free.
    void *block = std::malloc(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

char *duplicate(const char *text)
{
    char *copy = strdup(text != nullptr ? text : "");
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}

} // namespace vrxcli
