/*
 * Draws an import's progress over a single terminal line and works out how much input is left to
 * read. Each report of bytes read passes a time gate before a line is composed and drawn. Whether
 * anything has been drawn is remembered, so that the later stages stay silent for a quick import
 * and clear the line only when there is one.
 */
#include "platform/hub/admin/hubprogress.h"

#include <sys/stat.h>
#include <unistd.h>

namespace hub
{

namespace
{

// A megabyte is a million bytes here, so 48000000 gives "48.0 MB".
std::string megabytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

} // namespace

ProgressBar::ProgressBar(std::FILE *out, std::uint64_t totalBytes)
    : out_(out), totalBytes_(totalBytes), start_(Clock::now()), next_(start_)
{
}

std::string ProgressBar::line(std::size_t rows, std::uint64_t bytes, std::uint64_t totalBytes,
                              double seconds)
{
    std::string text = "hxhub: " + std::to_string(rows) + " rows";
    if (totalBytes > 0) {
        // Capped at the total, so an input that grows while it is read never shows more than 100%.
        const std::uint64_t read = bytes < totalBytes ? bytes : totalBytes;
        text += ", " + std::to_string(read * 100 / totalBytes) + "% of " + megabytes(totalBytes);
    }
    if (seconds > 0) {
        const double rate = static_cast<double>(rows) / seconds;
        text += ", " + std::to_string(static_cast<std::uint64_t>(rate)) + " rows/s";
    }
    if (totalBytes > 0 && bytes > 0 && bytes < totalBytes && seconds > 0) {
        // Assumes the rest reads at the average speed so far: 12 of 48 MB in 3 s leaves 3 * 36 /
        // 12 = 9 s. Adding 0.5 rounds to the nearest second.
        const double left =
            seconds * static_cast<double>(totalBytes - bytes) / static_cast<double>(bytes);
        text += ", " + std::to_string(static_cast<std::uint64_t>(left + 0.5)) + " s left";
    }
    return text;
}

void ProgressBar::reading(std::size_t rows, std::uint64_t bytes)
{
    const Clock::time_point now = Clock::now();
    if (now < next_)
        return;
    next_ = now + std::chrono::milliseconds(1000 / kRedrawsPerSecond);
    draw(line(rows, bytes, totalBytes_, std::chrono::duration<double>(now - start_).count()));
}

void ProgressBar::writing(std::size_t rows)
{
    /* Only once the bar shows: an import that reads in a moment needs no word of it. */
    if (drawn_)
        draw("hxhub: " + std::to_string(rows) + " rows read; writing the hub");
}

void ProgressBar::done()
{
    if (!drawn_)
        return;
    // Returns to the line's start and erases to its end.
    std::fputs("\r\033[K", out_); /* the line cleared, for what is said next */
    std::fflush(out_);
    drawn_ = false;
}

void ProgressBar::draw(const std::string &text)
{
    std::fprintf(out_, "\r%s\033[K", text.c_str());
    std::fflush(out_);
    drawn_ = true;
}

std::uint64_t remainingBytes(std::FILE *in)
{
    struct stat info;
    if (fstat(fileno(in), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    // This is the descriptor's position, which runs ahead of a buffered stream, so call this
    // before reading from `in`.
    const off_t at = lseek(fileno(in), 0, SEEK_CUR);
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    return at > 0 && static_cast<std::uint64_t>(at) < size ? size - static_cast<std::uint64_t>(at)
                                                           : size;
}

} // namespace hub
