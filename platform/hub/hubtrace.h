/*
 * Trace lines of the hub's services, through the trace facility.
 */
#ifndef PLATFORM_HUB_HUBTRACE_H
#define PLATFORM_HUB_HUBTRACE_H

#include "host/ras1.h"

namespace hub {

/* The unit's level flags, synced when the facility's generation moved on. */
inline unsigned traceFlags(RAS1_Unit &unit)
{
    return unit.generation == RAS1_generation ? unit.flags : RAS1_Sync(&unit);
}

} // namespace hub

/* A trace (error) line of `unit`; its arguments are evaluated only when error is on. */
#define HUB_TRACE_ERROR(unit, ...)                                                            \
    do {                                                                                      \
        if (::hub::traceFlags(unit) & RAS1_FLAG_ERROR)                                        \
            RAS1_Printf(&(unit), __LINE__, __VA_ARGS__);                                      \
    } while (0)

#endif
