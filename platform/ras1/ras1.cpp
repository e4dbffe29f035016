// The trace facility: levels from HX_TRACE, lines to HX_TRACE_FILE or standard error. A word
// of HX_TRACE that names no level is named on standard error, once, and otherwise ignored.
//
// Line format: "<date> <time>.<microseconds> [<unit>:<line>] <text>", where the text is
// "Entry", "Exit", "Exit: rc=<n>" or the formatted line.
//
// The trace file is opened when the first line is written (so never when nothing is
// traced), appended to, without following a symbolic link, without blocking (a FIFO is
// refused rather than waited on), closed on exec, created with mode 0600, and used only when
// it is a regular file owned by the effective user; otherwise the lines go to standard
// error, with one line saying why. It is kept below HX_TRACE_FILE_MAX bytes (default 16 MiB,
// and never above the process's file-size limit): when a line would pass that size, the
// file is renamed to "<file>.1", replacing an older one, and a new file is started. A line
// that cannot be written is dropped: tracing never fails or stops the traced program.

#include "host/ras1.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

unsigned RAS1_generation = 1;

namespace
{

const off_t kDefaultFileMax = 16L * 1024 * 1024;
const off_t kLeastFileMax = 4096;

struct Facility {
    std::mutex lock;
    bool configured = false;
    unsigned levels = 0;
    std::string path;                // the trace file; empty: standard error
    int fd = -1;                     // the open trace file; -1: not open (yet)
    bool refused = false;            // the trace file cannot be used: lines go to standard error
    off_t size = 0;                  // bytes in the open trace file
    off_t fileMax = kDefaultFileMax; // the file stays below this (within RLIMIT_FSIZE)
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
            else if (!word.empty())
                /* Named, so that a misspelt level is not taken for a quiet program. The
                 * settings are read once per process, so this is said once. */
                std::fprintf(stderr,
                             "%s: HX_TRACE: unknown trace level '%s' ignored (use flow, detail, "
                             "error or all)\n",
                             program_invocation_short_name, word.c_str());
            word.clear();
            if (*p == '\0')
                break;
        } else if (!std::isspace(static_cast<unsigned char>(*p))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        }
    }
    return levels;
}

// HX_TRACE_FILE_MAX: a size in bytes with an optional K, M or G; the default when unset.
off_t parseFileMax(const char *text)
{
    if (text == nullptr || *text == '\0')
        return kDefaultFileMax;
    char *end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 10);
    unsigned shift = 0;
    if (end != text && (*end == 'K' || *end == 'k'))
        shift = 10;
    else if (end != text && (*end == 'M' || *end == 'm'))
        shift = 20;
    else if (end != text && (*end == 'G' || *end == 'g'))
        shift = 30;
    if (shift != 0)
        ++end;
    const unsigned long long most = 1ULL << 40;
    if (errno != 0 || end == text || *end != '\0' || *text == '-' || value > (most >> shift)) {
        std::fprintf(stderr, "trace: HX_TRACE_FILE_MAX '%s' is not a size; using %ld bytes\n", text,
                     static_cast<long>(kDefaultFileMax));
        return kDefaultFileMax;
    }
    const off_t size = static_cast<off_t>(value << shift);
    return size < kLeastFileMax ? kLeastFileMax : size;
}

// The size the trace file must stay below: the setting, within the file-size limit, so
// that a write never raises SIGXFSZ.
off_t effectiveFileMax(off_t setting)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<unsigned long long>(limit.rlim_cur) < static_cast<unsigned long long>(setting))
        return static_cast<off_t>(limit.rlim_cur);
    return setting;
}

// Opens `path` for appending trace lines as the file comment above says. The descriptor,
// or -1 with `why` saying what is wrong.
int openTraceFile(const std::string &path, off_t &size, std::string &why)
{
    const int fd = open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = errno == ELOOP   ? "it is a symbolic link"
              : errno == ENXIO ? "it is not a regular file"
                               : std::strerror(errno);
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        why = "it is not a regular file";
    else if (info.st_uid != geteuid())
        why = "it belongs to another user";
    else {
        size = info.st_size;
        return fd;
    }
    close(fd);
    return -1;
}

// Makes sure the trace file, if there is one, is open; the caller holds the lock. A file
// that cannot be used is reported once, and the lines go to standard error.
void openIfNeeded(Facility &f)
{
    if (f.path.empty() || f.fd >= 0 || f.refused)
        return;
    std::string why;
    f.fd = openTraceFile(f.path, f.size, why);
    if (f.fd < 0) {
        f.refused = true;
        std::fprintf(stderr,
                     "trace: cannot use HX_TRACE_FILE '%s' (%s); tracing to standard "
                     "error\n",
                     f.path.c_str(), why.c_str());
    }
}

// Starts a new trace file, the current one kept as "<file>.1"; the caller holds the lock.
// When the file cannot be renamed, it is emptied instead, so that it stays within its size.
void rotate(Facility &f)
{
    const std::string kept = f.path + ".1";
    if (std::rename(f.path.c_str(), kept.c_str()) != 0) {
        if (ftruncate(f.fd, 0) == 0)
            f.size = 0;
        return;
    }
    close(f.fd);
    std::string why;
    f.fd = openTraceFile(f.path, f.size, why);
    if (f.fd < 0)
        f.refused = true; // someone put something else there: write no more
}

// Writes `n` bytes to the open trace file; the caller holds the lock.
void writeToFile(Facility &f, const char *data, std::size_t n)
{
    const off_t most = f.fileMax;
    if (f.size > 0 && f.size + static_cast<off_t>(n) > most)
        rotate(f);
    if (f.fd < 0)
        return;
    if (static_cast<off_t>(n) > most)
        n = static_cast<std::size_t>(most); // a line longer than the file may be is cut
    while (n > 0) {
        const ssize_t written = write(f.fd, data, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        f.size += written;
        data += written;
        n -= static_cast<std::size_t>(written);
    }
}

// Reads the environment once; the caller holds the lock.
void configure(Facility &f)
{
    if (f.configured)
        return;
    f.configured = true;
    f.levels = parseLevels(std::getenv("HX_TRACE"));
    f.fileMax = effectiveFileMax(parseFileMax(std::getenv("HX_TRACE_FILE_MAX")));
    const char *path = std::getenv("HX_TRACE_FILE");
    f.path = path != nullptr ? path : "";
}

// Sends one composed line, or its pieces, to where the lines go; the caller holds the lock.
struct Piece {
    const char *data;
    std::size_t size;
};
void emit(Facility &f, const Piece *pieces, std::size_t count)
{
    openIfNeeded(f);
    for (std::size_t i = 0; i < count; ++i) {
        if (f.fd >= 0)
            writeToFile(f, pieces[i].data, pieces[i].size);
        else if (f.path.empty() || f.refused)
            std::fwrite(pieces[i].data, 1, pieces[i].size, stderr);
    }
    if (f.fd < 0)
        std::fflush(stderr);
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
        if (whole != nullptr) {
            const Piece pieces[] = {{whole, total}};
            emit(f, pieces, 1);
        } else {
            const Piece pieces[] = {{prefix, prefixLength},
                                    {name, nameLength},
                                    {suffix, suffixLength},
                                    {text, length},
                                    {"\n", 1}};
            emit(f, pieces, 5);
        }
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
    int next = -1;
    off_t size = 0;
    if (path != nullptr && *path != '\0') {
        std::string why;
        next = openTraceFile(path, size, why);
        if (next < 0)
            return -1;
    }
    if (f.fd >= 0)
        close(f.fd);
    f.fd = next;
    f.size = size;
    f.path = path != nullptr ? path : "";
    f.refused = false;
    return 0;
}

} // extern "C"
