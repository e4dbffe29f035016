/*
 * Turns the query time setting into a bound in milliseconds. queryLimits() takes the text from the
 * environment and parseQueryTimeout() checks it, storing the default first so that a refused text
 * still leaves a usable bound.
 */
#include "platform/hub/core/hublimits.h"

#include "platform/settings/settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace hub
{

namespace
{

/* The setting's default (settings.h), a number of seconds. */
double defaultTimeoutSeconds()
{
    return std::strtod(settings::setting(settings::Id::kQueryTimeout).defaultShown, nullptr);
}

/* A bound beyond a year is no bound anyone means; it also keeps the milliseconds in range. */
const double kLongestTimeoutSeconds = 366.0 * 24 * 3600;

std::chrono::milliseconds fromSeconds(double seconds)
{
    // Rounds rather than truncates: 1.9996 seconds gives 2000 ms, not 1999.
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
}

} // namespace

bool parseQueryTimeout(const char *text, QueryLimits &limits)
{
    limits.timeout = fromSeconds(defaultTimeoutSeconds());
    if (text == nullptr || *text == '\0')
        return true;
    char *end = nullptr;
    // strtod leaves errno alone on success, so an older error would refuse a good number.
    errno = 0;
    const double seconds = std::strtod(text, &end);
    // "30s" fails at *end; the negated comparison also refuses NaN, which a plain seconds < 0
    // would let through.
    if (errno != 0 || end == text || *end != '\0' || !(seconds >= 0) ||
        seconds > kLongestTimeoutSeconds)
        return false;
    limits.timeout = fromSeconds(seconds);
    return true;
}

const QueryLimits &queryLimits()
{
    // Initialised on the first call, even with threads racing; later changes to the environment go
    // unnoticed.
    static const QueryLimits limits = [] {
        QueryLimits read;
        const settings::Setting &row = settings::setting(settings::Id::kQueryTimeout);
        const std::string text = settings::fromEnvironment(row);
        if (!parseQueryTimeout(text.c_str(), read))
            std::fprintf(stderr, "hub: %s '%s' is not a number of seconds; using %g\n",
                         row.variable, text.c_str(), defaultTimeoutSeconds());
        return read;
    }();
    return limits;
}

} // namespace hub
