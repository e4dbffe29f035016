/*
 * measure FIGURES PROGRAM [ARGS...]: runs PROGRAM (looked up in PATH) and writes its peak
 * resident set in KiB and the signal that ended it (0 if none) to the file FIGURES, then
 * exits with the program's exit status, or 128 + the signal.
 *
 * The tests start hxcli through this small process because a child's peak, as wait4
 * reports it, also counts the memory of the process it was spawned from, and a test
 * process holds the hub it has just made.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure FIGURES PROGRAM [ARGS...]\n");
        return 125;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("measure: fork");
        return 125;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "measure: cannot run %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {
    };
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("measure: wait4");
            return 125;
        }
    }
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::FILE *figures = std::fopen(argv[1], "w");
    if (figures == nullptr || std::fprintf(figures, "%ld %d\n", usage.ru_maxrss, signal) < 0 ||
        std::fclose(figures) != 0) {
        std::perror("measure: figures");
        return 125;
    }
    return signal != 0 ? 128 + signal : WEXITSTATUS(status);
}
