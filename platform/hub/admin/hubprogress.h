/*
 * The progress of an import drawn on one line of a terminal: the rows read, their rate and,
 * when the input's size is known, how much of it is read and the time left: drawn after the
 * first read, then redrawn at most kRedrawsPerSecond times a second (an import of a million rows
 * asks about a thousand times, once per block read, and costs a clock read each).
 *
 *   hxhub: 412000 rows, 25% of 48.0 MB, 98000 rows/s, 3 s left
 */
#ifndef PLATFORM_HUB_ADMIN_HUBPROGRESS_H
#define PLATFORM_HUB_ADMIN_HUBPROGRESS_H

#include "platform/hub/admin/hubadmin.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace hub
{

class ProgressBar : public ImportProgress
{
public:
    static constexpr int kRedrawsPerSecond = 4;

    /* Draws on `out` for an input of `totalBytes` (0: not known). */
    ProgressBar(std::FILE *out, std::uint64_t totalBytes);

    void reading(std::size_t rows, std::uint64_t bytes) override;
    void writing(std::size_t rows) override;
    void done() override;

    /* The line drawn for `rows` rows from `bytes` bytes after `seconds` (exposed for tests). */
    static std::string line(std::size_t rows, std::uint64_t bytes, std::uint64_t totalBytes,
                            double seconds);

private:
    void draw(const std::string &text);

    using Clock = std::chrono::steady_clock;
    std::FILE *out_;
    std::uint64_t totalBytes_;
    Clock::time_point start_;
    Clock::time_point next_; /* no drawing before it */
    bool drawn_ = false;
};

/* The size of what is left to read of `in` when it is a regular file, else 0. */
std::uint64_t remainingBytes(std::FILE *in);

} // namespace hub

#endif
