/*
 * The host services that talk to the embedded hub: requests, the two answer parsers and the
 * authorisation check. They read the hub file through the connection kept in the process's
 * host state (opened once per command, reopened when hubPath names another file); the request
 * handle and context are not needed by this host and are ignored. Nothing escapes the C
 * boundary: every failure is a status.
 */
#include "host/hostsvc.h"

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/sqlite/hubconnection.h"
#include "platform/hub/sqlite/hubdatabase.h"
#include "platform/hub/request/hubrequest.h"
#include "platform/hub/server/hubserver.h"
#include "platform/hub/hubtrace.h"
#include "platform/hub/core/hubuser.h"
#include "platform/hostsvc/hxsession.h"

#include <new>
#include <string>
#include <utility>

// The answer stays owned by the session: `*response` points into a string kept in
// session.responses, so it holds only while that string is neither removed nor changed. A failure
// status of the hub comes back to the caller as it is, with its text going to the trace only.
extern "C" int issueSoapRequest(void *requestHandle, const char *query, int flags,
                                char **response, void *requestContext)
{
    static RAS1_Unit unit = RAS1_UNIT_INIT("issueSoapRequest");
    (void)requestHandle;
    (void)flags;
    (void)requestContext;
    // Cleared before the argument check, so each failure below leaves the caller a null answer
    // rather than an old pointer.
    if (response)
        *response = nullptr;
    if (!query || !response) {
        HUB_TRACE_ERROR(unit, "hub request refused: no query text or no response slot");
        return hub::kBadArgument;
    }
    try {
        hx::Session &session = hx::session();
        std::string answer, error;
        // buildRequest() runs inside the try as well, so an exception from it becomes a status
        // just like one from serveRequest().
        hub::Status status =
            hub::serveRequest(session.hubConnection(), session.hubPath, hub::buildRequest(query), answer, error);
        if (status != hub::kOk) {
            HUB_TRACE_ERROR(unit, "hub request failed, status %d: %s", static_cast<int>(status),
                            error.c_str());
            return status;
        }
        // The address is taken after the move into the session: a short string may keep its
        // characters inside the object itself, so a pointer taken from `answer` need not follow
        // the move. If push_back() throws, `*response` is still null.
        session.responses.push_back(std::move(answer));
        *response = session.responses.back().data();
        return hub::kOk;
    } catch (const std::bad_alloc &) {
        // Caught ahead of the catch-all, which would report a lack of memory as kHubFailure.
        HUB_TRACE_ERROR(unit, "hub request failed: out of memory");
        return hub::kNoMemory;
    } catch (...) {
        HUB_TRACE_ERROR(unit, "hub request failed: unexpected error");
        return hub::kHubFailure;
    }
}

extern "C" int parseSoapResponseIntoArray(const char *response, int *rowCount, int columns,
                                          char ***values)
{
    static RAS1_Unit unit = RAS1_UNIT_INIT("parseSoapResponseIntoArray");
    // With a null answer the outputs are set here, each only if it was given: no rows and no
    // array, so a caller that reads them despite the status finds an empty result.
    if (!response) {
        if (rowCount)
            *rowCount = 0;
        if (values)
            *values = nullptr;
        HUB_TRACE_ERROR(unit, "no answer to parse");
        return hub::kAnswerBadArgument;
    }
    try {
        std::string error;
        int status = hub::parseAnswerIntoArray(response, columns, rowCount, values, &error);
        if (status != hub::kAnswerOk)
            HUB_TRACE_ERROR(unit, "answer not parsed into %d columns, status %d: %s", columns,
                            status, error.c_str());
        return status;
    } catch (...) {
        HUB_TRACE_ERROR(unit, "answer not parsed: out of memory");
        return hub::kAnswerNoMemory;
    }
}

extern "C" int parseChildValueFromSoapResponse(const char *element, const char *child,
                                               const char *response, char **value)
{
    static RAS1_Unit unit = RAS1_UNIT_INIT("parseChildValueFromSoapResponse");
    if (!response) {
        if (value)
            *value = nullptr;
        HUB_TRACE_ERROR(unit, "no answer to parse");
        return hub::kAnswerBadArgument;
    }
    try {
        std::string error;
        int status = hub::parseChildValue(response, element, child, value, &error);
        // Null names become empty text for the trace, since a null pointer for %s is undefined in
        // printf formatting.
        if (status != hub::kAnswerOk)
            HUB_TRACE_ERROR(unit, "no child %s of %s read, status %d: %s", child ? child : "",
                            element ? element : "", status, error.c_str());
        return status;
    } catch (...) {
        HUB_TRACE_ERROR(unit, "answer not parsed: out of memory");
        return hub::kAnswerNoMemory;
    }
}

// True only when the effective user's name is found and isUserAuthorized() accepts it for the hub
// at session.hubPath; a missing name, a refusal and an exception alike give false.
extern "C" bool getUserAuthorization(void)
{
    static RAS1_Unit unit = RAS1_UNIT_INIT("getUserAuthorization");
    try {
        std::string user;
        if (!hub::effectiveUserName(user)) {
            HUB_TRACE_ERROR(unit, "the effective user has no name");
            return false;
        }
        hx::Session &session = hx::session();
        if (!hub::isUserAuthorized(session.hubConnection(), session.hubPath, user)) {
            HUB_TRACE_ERROR(unit, "user [%s] is not authorised on hub [%s]", user.c_str(),
                            session.hubPath.c_str());
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}
