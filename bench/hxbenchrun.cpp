/*
 * hxbenchrun: runs a command a number of times and reports its best wall time and its
 * peak memory.
 *
 *   hxbenchrun RUNS ERRFILE COMMAND [ARGS...]
 *
 * Each run has standard output on /dev/null and standard error in ERRFILE. Prints one
 * line, "BEST MEAN KIB": the shortest and the mean wall time of the runs in seconds, measured
 * on the monotonic clock from just before the command is started to just after it has been
 * reaped, and the largest peak resident set of the runs in KiB, as the kernel accounts it
 * for the reaped process.
 * Exits 1 (after printing nothing on standard output) when a run fails or exits non-zero,
 * 64 on a bad command line.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char **environ;

namespace
{

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/* One run: its wall seconds and peak KiB. False after a message when it failed. */
bool runOnce(char **command, const char *errFile, double &seconds, long &peakKib)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile, O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = 0;
    const double start = now();
    int rc = posix_spawnp(&child, command[0], &actions, nullptr, command, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "hxbenchrun: cannot start %s: %s\n", command[0], std::strerror(rc));
        return false;
    }
    int status = 0;
    rusage usage{};
    pid_t reaped;
    while ((reaped = wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
    }
    seconds = now() - start;
    if (reaped != child) {
        std::fprintf(stderr, "hxbenchrun: lost %s: %s\n", command[0], std::strerror(errno));
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "hxbenchrun: %s failed (status %d)\n", command[0], status);
        return false;
    }
    peakKib = usage.ru_maxrss;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    char *end = nullptr;
    const long runs = argc > 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc < 4 || *end != '\0' || runs < 1 || runs > 100000) {
        std::fprintf(stderr, "usage: hxbenchrun RUNS ERRFILE COMMAND [ARGS...]\n");
        return 64;
    }
    double best = 0, total = 0;
    long peak = 0;
    for (long i = 0; i < runs; ++i) {
        double seconds = 0;
        long kib = 0;
        if (!runOnce(argv + 3, argv[2], seconds, kib))
            return 1;
        total += seconds;
        if (i == 0 || seconds < best)
            best = seconds;
        if (kib > peak)
            peak = kib;
    }
    std::printf("%.4f %.4f %ld\n", best, total / static_cast<double>(runs), peak);
    return 0;
}
