// The yes/no confirmation prompt of the deployment family, on standard input.

#include <cstdio>
#include <stdio_ext.h>

#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

namespace
{

bool isAnswer(int c)
{
    switch (c & 0xff) {
    case 'Y':
    case 'y':
    case 'N':
    case 'n': return true;
    default: return false;
    }
}

} // namespace

extern "C" {

bool confirmCommandExection(const char *key, const char *file)
{
    VRXCLI_TRACE_RESULT("confirmCommandExecution");
    int c = std::getchar();
    VRXCLI_DETAIL("Message key: [%s] Message File [%s]", key, file);
    while (c != EOF && !isAnswer(c)) {
        // Drop what standard input has read ahead: on a terminal, the rest of the line.
        __fpurge(stdin);
        const char shown[2] = {static_cast<char>(c), '\0'};
        displayOneParamMessage(shown, key, file, false);
        c = std::getchar();
    }
    // At the end of input (or on a read error) no answer can come: no.
    const bool yes = c != EOF && ((c & 0xff) == 'Y' || (c & 0xff) == 'y');
    VRXCLI_RETURN(yes ? 1 : 0);
}

} // extern "C"
