/*
 * The bounds of the hub's work, the same for every engine and for the hub service.
 *
 * HX_QUERY_TIMEOUT: how long one query may run, in seconds (a decimal number; 0: no bound;
 * default 120: its row in platform/settings/settings.cpp). An engine stops a query that runs
 * longer and fails it with kQueryTimeout, whose message says which bound was hit. Read once
 * per process.
 */
#ifndef PLATFORM_HUB_CORE_HUBLIMITS_H
#define PLATFORM_HUB_CORE_HUBLIMITS_H

#include <chrono>

namespace hub
{

struct QueryLimits {
    /* zero: no bound */
    std::chrono::milliseconds timeout{0};
};

/* The limits from the environment; a setting that is not a number of seconds is named in
 * one line on standard error and the default is used. */
const QueryLimits &queryLimits();

/* The limits from a setting's text (null: unset); for tests and for the one above. False
 * when the text is not a number of seconds, with the default in `limits`. */
bool parseQueryTimeout(const char *text, QueryLimits &limits);

} // namespace hub

#endif
