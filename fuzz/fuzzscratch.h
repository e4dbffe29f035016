// A fuzz target's own scratch directory: made once, in memory where the machine has it (a
// target that writes files, a hub's commits among them, runs far faster there), and removed
// with everything in it when the target ends.
#ifndef FUZZ_FUZZSCRATCH_H
#define FUZZ_FUZZSCRATCH_H

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fuzzing
{

/* The directory's path; `name` is its prefix. Aborts when no directory can be made. */
inline const std::string &scratchDirectory(const char *name)
{
    static std::string made;
    if (!made.empty())
        return made;
    std::string pattern =
        std::string(std::filesystem::is_directory("/dev/shm") ? "/dev/shm/" : "/tmp/") + name +
        ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    made = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    return made;
}

} // namespace fuzzing

#endif
