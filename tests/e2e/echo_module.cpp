/* A command module whose listsystems prints what it was called with, one argument a line
 * ("argv[2] = -t"), and ends with 0: what hxcli hands a module, seen from inside. */
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int listsystems(int argc, char **argv,
                                                                  char **msgBuf, char *, int,
                                                                  void *, char *completionFlag,
                                                                  char *queryReadyFlag, void *)
{
    for (int i = 0; i < argc; ++i)
        std::printf("argv[%d] = %s\n", i, argv[i]);
    (*msgBuf)[0] = '\0';
    *completionFlag = 'Y';
    *queryReadyFlag = 'N';
    return 0;
}
