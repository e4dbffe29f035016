// The release of value arrays, heading, output and parameter lists: deleteValuesArray.

#include <cstdlib>

#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

extern "C" {

int deleteValuesArray(char **array, int count)
{
    VRXCLI_TRACE_RESULT("deleteValuesArray");
    VRXCLI_DETAIL("arraySize [%d] elements", count);
    if (array == nullptr)
        VRXCLI_RETURN(0);
    for (int i = 0; i < count; ++i) {
        if (array[i] != nullptr) {
            std::free(array[i]);
            array[i] = nullptr;
        }
    }
    VRXCLI_DETAIL("freed [%d] elements", count);
    std::free(array);
    VRXCLI_DETAIL("array ptr freed");
    VRXCLI_RETURN(0);
}

} // extern "C"
