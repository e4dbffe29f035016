/*
 * Turns a timeout setting in seconds into a millisecond bound, which queryLimits() reads from the
 * environment on its first call and hands out unchanged afterwards.
 */
#include "platform/hub/core/hublimits.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace hub
{

namespace
{

const double kDefaultTimeoutSeconds = 120;
/* A bound beyond a year is no bound anyone means; it also keeps the milliseconds in range. */
const double kLongestTimeoutSeconds = 366.0 * 24 * 3600;

std::chrono::milliseconds fromSeconds(double seconds)
{
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
}

} // namespace

bool parseQueryTimeout(const char *text, QueryLimits &limits)
{
    limits.timeout = fromSeconds(kDefaultTimeoutSeconds);
    if (text == nullptr || *text == '\0')
        return true;
    char *end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text, &end);
    // The negated comparison also refuses NaN, which strtod accepts; infinity fails the upper
    // bound, and "5s" fails because end stops at the 's'. "1.5" passes and gives 1500 ms.
    if (errno != 0 || end == text || *end != '\0' || !(seconds >= 0) ||
        seconds > kLongestTimeoutSeconds)
        return false;
    limits.timeout = fromSeconds(seconds);
    return true;
}

const QueryLimits &queryLimits()
{
    static const QueryLimits limits = [] {
        QueryLimits read;
        const char *text = std::getenv("HX_QUERY_TIMEOUT");
        // text is not null when this fails, since an unset variable counts as success.
        if (!parseQueryTimeout(text, read))
            std::fprintf(stderr,
                         "hub: HX_QUERY_TIMEOUT '%s' is not a number of seconds; using %g\n", text,
                         kDefaultTimeoutSeconds);
        return read;
    }();
    return limits;
}

} // namespace hub
