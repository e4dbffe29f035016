// The trace facility: levels from HX_TRACE, lines to HX_TRACE_FILE or standard error.
//
// Line format: "<date> <time>.<microseconds> [<unit>:<line>] <text>", where the text is
// "Entry", "Exit", "Exit: rc=<n>" or the formatted line.

#include "host/ras1.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/time.h>

unsigned RAS1_generation = 1;

namespace {

struct Facility {
    std::mutex lock;
    bool configured = false;
    unsigned levels = 0;
    FILE *file = nullptr; // null: standard error
};

Facility &facility()
{
    static Facility theFacility;
    return theFacility;
}

unsigned parseLevels(const char *spec)
{
    unsigned levels = 0;
    if (spec == nullptr)
        return 0;
    std::string word;
    for (const char *p = spec;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (word == "flow")
                levels |= RAS1_FLAG_FLOW;
            else if (word == "detail")
                levels |= RAS1_FLAG_DETAIL;
            else if (word == "error")
                levels |= RAS1_FLAG_ERROR;
            else if (word == "all")
                levels |= RAS1_FLAG_FLOW | RAS1_FLAG_DETAIL | RAS1_FLAG_ERROR;
            word.clear();
            if (*p == '\0')
                break;
        } else if (!std::isspace(static_cast<unsigned char>(*p))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        }
    }
    return levels;
}

FILE *openDestination(const char *path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    return std::fopen(path, "a");
}

// Reads the environment once; the caller holds the lock.
void configure(Facility &f)
{
    if (f.configured)
        return;
    f.configured = true;
    f.levels = parseLevels(std::getenv("HX_TRACE"));
    const char *path = std::getenv("HX_TRACE_FILE");
    f.file = openDestination(path);
    if (f.file == nullptr && path != nullptr && *path != '\0')
        std::fprintf(stderr, "trace: cannot open HX_TRACE_FILE '%s'; tracing to standard error\n",
                     path);
}

// Writes one line, prefixed with the time and the unit, in one piece. Allocates nothing
// for a line that fits the stack buffer; a longer line that finds no memory is written in
// pieces instead (still under the lock), so that tracing never fails the traced code.
void writeLine(RAS1_Unit *unit, int line, const char *text, std::size_t length) noexcept
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    char prefix[96];
    std::size_t prefixLength = std::strftime(prefix, sizeof prefix, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(prefix + prefixLength, sizeof prefix - prefixLength, ".%06ld [",
                  static_cast<long>(now.tv_usec));
    prefixLength += std::strlen(prefix + prefixLength);
    const char *name = unit != nullptr && unit->name != nullptr ? unit->name : "?";
    const std::size_t nameLength = std::strlen(name);
    char suffix[24]; // ":<line>] "
    const std::size_t suffixLength =
        static_cast<std::size_t>(std::snprintf(suffix, sizeof suffix, ":%d] ", line));

    const std::size_t total = prefixLength + nameLength + suffixLength + length + 1;
    char small[1024];
    char *whole = total <= sizeof small ? small : static_cast<char *>(std::malloc(total));
    if (whole != nullptr) {
        char *p = whole;
        std::memcpy(p, prefix, prefixLength);
        p += prefixLength;
        std::memcpy(p, name, nameLength);
        p += nameLength;
        std::memcpy(p, suffix, suffixLength);
        p += suffixLength;
        std::memcpy(p, text, length);
        p[length] = '\n';
    }

    Facility &f = facility();
    {
        std::lock_guard<std::mutex> guard(f.lock);
        configure(f);
        FILE *to = f.file != nullptr ? f.file : stderr;
        if (whole != nullptr) {
            std::fwrite(whole, 1, total, to);
        } else {
            std::fwrite(prefix, 1, prefixLength, to);
            std::fwrite(name, 1, nameLength, to);
            std::fwrite(suffix, 1, suffixLength, to);
            std::fwrite(text, 1, length, to);
            std::fputc('\n', to);
        }
        std::fflush(to);
    }
    if (whole != small)
        std::free(whole);
}

} // namespace

extern "C" {

unsigned RAS1_Sync(RAS1_Unit *unit)
{
    Facility &f = facility();
    std::lock_guard<std::mutex> guard(f.lock);
    configure(f);
    unit->flags = f.levels;
    unit->generation = RAS1_generation;
    return f.levels;
}

void RAS1_Event(RAS1_Unit *unit, int line, int kind, ...)
{
    char text[48];
    int length;
    if (kind == RAS1_EVENT_ENTRY) {
        length = std::snprintf(text, sizeof text, "Entry");
    } else if (kind == RAS1_EVENT_EXIT_RESULT) {
        va_list args;
        va_start(args, kind);
        int result = va_arg(args, int);
        va_end(args);
        length = std::snprintf(text, sizeof text, "Exit: rc=%d", result);
    } else {
        length = std::snprintf(text, sizeof text, "Exit");
    }
    writeLine(unit, line, text, static_cast<std::size_t>(length));
}

void RAS1_Printf(RAS1_Unit *unit, int line, const char *format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0)
        return;
    if (static_cast<std::size_t>(length) < sizeof small) {
        writeLine(unit, line, small, static_cast<std::size_t>(length));
        return;
    }
    // Without memory for the whole line, its start is written.
    char *large = static_cast<char *>(std::malloc(static_cast<std::size_t>(length) + 1));
    if (large == nullptr) {
        writeLine(unit, line, small, sizeof small - 1);
        return;
    }
    va_start(args, format);
    std::vsnprintf(large, static_cast<std::size_t>(length) + 1, format, args);
    va_end(args);
    writeLine(unit, line, large, static_cast<std::size_t>(length));
    std::free(large);
}

void RAS1_SetLevels(const char *levels)
{
    Facility &f = facility();
    std::lock_guard<std::mutex> guard(f.lock);
    configure(f);
    f.levels = parseLevels(levels);
    ++RAS1_generation;
    if (RAS1_generation == 0) // units start at 0: never hand that out again
        RAS1_generation = 1;
}

int RAS1_SetDestination(const char *path)
{
    Facility &f = facility();
    std::lock_guard<std::mutex> guard(f.lock);
    configure(f);
    FILE *next = openDestination(path);
    if (next == nullptr && path != nullptr && *path != '\0')
        return -1;
    if (f.file != nullptr)
        std::fclose(f.file);
    f.file = next;
    return 0;
}

} // extern "C"
