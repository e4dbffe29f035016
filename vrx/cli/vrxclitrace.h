/*
 * The module's trace pattern, in one place.
 *
 *   int someFunction(...)
 *   {
 *       VRXCLI_TRACE_RESULT("someFunction");   // or VRXCLI_TRACE for a function without one
 *       VRXCLI_DETAIL("value = [%s]", text);   // evaluated only when detail is on
 *       ...
 *       VRXCLI_RETURN(rc);                     // records rc for the exit event
 *   }
 *
 * A helper that writes lines for the function that calls it takes VRXCLI_TRACE_REF and
 * opens it with VRXCLI_TRACE_AS, so that its lines carry the caller's unit.
 *
 * The flags are taken once per call (synced when the facility's generation moved on); the
 * entry event is written at once and the exit event when the scope ends, on every path.
 */
#ifndef VRX_CLI_VRXCLITRACE_H
#define VRX_CLI_VRXCLITRACE_H

#include "host/ras1.h"

namespace vrxcli
{

class TraceScope
{
public:
    enum Kind { kNoResult, kWithResult };

    TraceScope(RAS1_Unit &unit, int line, Kind kind) noexcept
        : unit_(unit), line_(line), kind_(kind), result_(0)
    {
        flags_ = unit.generation == RAS1_generation ? unit.flags : RAS1_Sync(&unit);
        if (flags_ & RAS1_FLAG_FLOW)
            RAS1_Event(&unit_, line_, RAS1_EVENT_ENTRY);
    }

    ~TraceScope()
    {
        if (!(flags_ & RAS1_FLAG_FLOW))
            return;
        if (kind_ == kWithResult)
            RAS1_Event(&unit_, line_, RAS1_EVENT_EXIT_RESULT, result_);
        else
            RAS1_Event(&unit_, line_, RAS1_EVENT_EXIT);
    }

    TraceScope(const TraceScope &) = delete;
    TraceScope &operator=(const TraceScope &) = delete;

    bool detail() const noexcept { return (flags_ & RAS1_FLAG_DETAIL) != 0; }
    bool error() const noexcept { return (flags_ & RAS1_FLAG_ERROR) != 0; }

    /* Records the code that the exit event carries and hands it back. */
    int result(int rc) noexcept
    {
        result_ = rc;
        return rc;
    }

private:
    RAS1_Unit &unit_;
    int line_;
    Kind kind_;
    int result_;
    unsigned flags_;
};

/* A traced function's scope and unit, for the helpers that write lines under its unit. */
struct TraceRef {
    TraceScope &scope;
    RAS1_Unit &unit;
};

} // namespace vrxcli

#define VRXCLI_TRACE_SCOPE_(unitName, kind)                                                        \
    static RAS1_Unit vrxcliTraceUnit = RAS1_UNIT_INIT(unitName);                                   \
    ::vrxcli::TraceScope vrxcliTrace(vrxcliTraceUnit, __LINE__, ::vrxcli::TraceScope::kind)

/* Opens the trace scope of a function without a result. */
#define VRXCLI_TRACE(unitName) VRXCLI_TRACE_SCOPE_(unitName, kNoResult)
/* Opens the trace scope of a function with an int result; return through VRXCLI_RETURN. */
#define VRXCLI_TRACE_RESULT(unitName) VRXCLI_TRACE_SCOPE_(unitName, kWithResult)
/* Returns rc and records it for the exit event. */
#define VRXCLI_RETURN(rc) return vrxcliTrace.result(rc)

/* The current function's trace, handed to a helper. */
#define VRXCLI_TRACE_REF (::vrxcli::TraceRef{vrxcliTrace, vrxcliTraceUnit})
/* Opens no scope: makes VRXCLI_DETAIL and VRXCLI_ERROR of a helper write under the unit of
 * `ref` (a TraceRef). The helper writes no entry or exit event and never VRXCLI_RETURNs. */
#define VRXCLI_TRACE_AS(ref)                                                                       \
    ::vrxcli::TraceScope &vrxcliTrace = (ref).scope;                                               \
    RAS1_Unit &vrxcliTraceUnit = (ref).unit;                                                       \
    (void)vrxcliTrace;                                                                             \
    (void)vrxcliTraceUnit

/* A trace (detail) or trace (error) line; its arguments are evaluated only when the level
 * is on. */
#define VRXCLI_DETAIL(...)                                                                         \
    do {                                                                                           \
        if (vrxcliTrace.detail())                                                                  \
            RAS1_Printf(&vrxcliTraceUnit, __LINE__, __VA_ARGS__);                                  \
    } while (0)
#define VRXCLI_ERROR(...)                                                                          \
    do {                                                                                           \
        if (vrxcliTrace.error())                                                                   \
            RAS1_Printf(&vrxcliTraceUnit, __LINE__, __VA_ARGS__);                                  \
    } while (0)

#endif /* VRX_CLI_VRXCLITRACE_H */
