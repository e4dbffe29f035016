/*
 * The host services that talk to the hub: requests, the two answer parsers and the
 * authorisation check. They reach the hub only through the client that the session keeps for
 * its hub path (made once per command, made anew when hubPath names another hub); the request
 * handle and context are not needed by this host and are ignored. Nothing escapes the C
 * boundary: every failure is a status.
 */
#include "host/hostsvc.h"
#include "host/ras1.h"

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/client/hubclient.h"
#include "platform/hostsvc/hxresponses.h"
#include "platform/hostsvc/hxsession.h"

#include <cstdio>
#include <new>

static_assert(hub::kUnreachable == HX_STATUS_HUB_UNREACHABLE,
              "the hub's unreachable status is the one the host interface names");

namespace
{

/* The unit's level flags, synced when the facility's generation moved on. */
unsigned traceFlags(RAS1_Unit &unit)
{
    return unit.generation == RAS1_generation ? unit.flags : RAS1_Sync(&unit);
}

} // namespace

/* A trace (error) line of `unit`; its arguments are evaluated only when error is on. */
#define HX_TRACE_ERROR(unit, ...)                                                                  \
    do {                                                                                           \
        if (traceFlags(unit) & RAS1_FLAG_ERROR)                                                    \
            RAS1_Printf(&(unit), __LINE__, __VA_ARGS__);                                           \
    } while (0)

extern "C" int issueSoapRequest(void *requestHandle, const char *query, int flags, char **response,
                                void *requestContext)
{
    static RAS1_Unit unit = RAS1_UNIT_INIT("issueSoapRequest");
    (void)requestHandle;
    (void)flags;
    (void)requestContext;
    if (response)
        *response = nullptr;
    if (!query || !response) {
        HX_TRACE_ERROR(unit, "hub request refused: no query text or no response slot");
        return hub::kBadArgument;
    }
    try {
        hx::Session &session = hx::session();
        hx::AnswerIntake answer;
        if (hx::Status status = session.hubClient().streamQuery(query, answer); !status.ok()) {
            HX_TRACE_ERROR(unit, "hub request failed, status %d: %s", status.code(),
                           status.message().c_str());
            if (status.code() == hub::kNoMemory)
                hx::noteOutOfMemory("while the hub answered a request");
            return status.code();
        }
        *response = const_cast<char *>(hx::keepAnswer(session, answer));
        return hub::kOk;
    } catch (const std::bad_alloc &) {
        HX_TRACE_ERROR(unit, "hub request failed: out of memory");
        hx::noteOutOfMemory("while the hub answered a request");
        return hub::kNoMemory;
    } catch (...) {
        HX_TRACE_ERROR(unit, "hub request failed: unexpected error");
        return hub::kHubFailure;
    }
}

/* Runs one answer parse of `response` and returns its code; `traceFailure` writes the trace
 * line of a failed one, only when error lines are on. `parse` is given the response as it was
 * handed in (hxresponses.h says how each kind is read); a null response is read as a text of
 * no data, which the parsers refuse with their outputs cleared. */
template <typename Parse, typename TraceFailure>
int parseAnswer(RAS1_Unit &unit, const char *response, Parse parse, TraceFailure traceFailure)
{
    int code = hub::kAnswerNoMemory;
    try {
        if (!response) {
            HX_TRACE_ERROR(unit, "no answer to parse");
            return parse(nullptr).code();
        }
        const hx::Status status = parse(response);
        if (!status.ok() && (traceFlags(unit) & RAS1_FLAG_ERROR))
            traceFailure(status);
        code = status.code();
    } catch (...) {
        HX_TRACE_ERROR(unit, "answer not parsed: out of memory");
    }
    if (code == hub::kAnswerNoMemory)
        hx::noteOutOfMemory("while reading the hub's answer: what the command shows is not what "
                            "the hub holds");
    return code;
}

extern "C" int parseSoapResponseIntoArray(const char *response, int *rowCount, int columns,
                                          char ***values)
{
    static RAS1_Unit unit = RAS1_UNIT_INIT("parseSoapResponseIntoArray");
    return parseAnswer(
        unit, response,
        [&](const char *responseText) {
            return hx::parseResponseIntoArray(responseText, columns, rowCount, values);
        },
        [&](const hx::Status &status) {
            RAS1_Printf(&unit, __LINE__, "answer not parsed into %d columns, status %d: %s",
                        columns, status.code(), status.message().c_str());
        });
}

extern "C" int parseChildValueFromSoapResponse(const char *element, const char *child,
                                               const char *response, char **value)
{
    static RAS1_Unit unit = RAS1_UNIT_INIT("parseChildValueFromSoapResponse");
    return parseAnswer(
        unit, response,
        [&](const char *responseText) {
            return hx::parseResponseChildValue(responseText, element, child, value);
        },
        [&](const hx::Status &status) {
            RAS1_Printf(&unit, __LINE__, "no child %s of %s read, status %d: %s",
                        child ? child : "", element ? element : "", status.code(),
                        status.message().c_str());
        });
}

extern "C" bool getUserAuthorization(void)
{
    static RAS1_Unit unit = RAS1_UNIT_INIT("getUserAuthorization");
    try {
        const hx::Status status = hx::session().hubClient().authorizeUser();
        if (status.ok())
            return true;
        HX_TRACE_ERROR(unit, "%s", status.message().c_str());
        if (status.code() == hub::kNotAuthorized)
            hx::session().authorizationRefusal = status.message();
        /* Only the hub's answer refuses. A check that cannot be answered lets the command go
         * on, so that its first request reports the hub's failure with its own message and
         * code instead of telling the user to ask for rights they may have: the client fails
         * every request with it (a served hub checks each request itself). */
        return status.code() != hub::kNotAuthorized;
    } catch (...) {
        /* Perhaps before the client was made, which would then serve requests unchecked. */
        hx::noteOutOfMemory("while checking the user's authorisation");
        return false;
    }
}
