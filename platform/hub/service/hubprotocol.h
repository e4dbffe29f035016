/*
 * The names and numbers of the hub service's protocol that its server and its client share
 * (docs/hub-service.md).
 */
#ifndef PLATFORM_HUB_SERVICE_HUBPROTOCOL_H
#define PLATFORM_HUB_SERVICE_HUBPROTOCOL_H

#include "platform/hub/core/hubstatus.h"

#include <string>
#include <string_view>

namespace hub
{

/* POST: the body is a request (hubrequest.h), the answer (hubanswer.h) comes back. */
constexpr char kQueryPath[] = "/v1/query";
/* POST, no body: 200 when the connection's user is authorised on the hub. */
constexpr char kAuthorizePath[] = "/v1/authorize";
/* GET, to any peer a listener lets in, without authorisation: 200 "ok" when the server can
 * answer its hub's schema check, else 503 with one word ("unreachable", "schema"). */
constexpr char kHealthPath[] = "/healthz";
/* GET, like kHealthPath: the service's counters in the Prometheus text format (404 when the
 * server runs with --no-metrics). */
constexpr char kMetricsPath[] = "/metrics";

/* The hub's request status (hubstatus.h) as a decimal number: in the head of every answer
 * that is not a 200, and in the trailer that ends a 200's chunked answer. A 200 without
 * "Hx-Status: 0" in its trailer is not a whole answer. */
constexpr char kHubStatusField[] = "Hx-Status";
/* What went wrong, in words, beside a non-zero Hx-Status in a trailer. */
constexpr char kHubMessageField[] = "Hx-Message";

/* The request's type as clients name it; the server reads the body as a request whatever the
 * header says (clients of before named it application/xml). */
constexpr char kRequestContentType[] = "application/vnd.hx.request";
constexpr char kAnswerContentType[] = "application/vnd.hx.answer";

/* The HTTP status of a request that failed with hub status `code`. */
inline unsigned httpStatusFor(int code)
{
    switch (code) {
    case kOk: return 200;
    case kBadArgument:
    case kMalformedRequest:
    case kBadQuery:
    case kUnknownName: return 422;
    case kNotAuthorized: return 403;
    case kQueryTimeout: return 504;
    case kUnreachable: return 502;
    case kNoMemory: return 503;
    default: return 500;
    }
}

/* `text` as one header field value: control characters become spaces, at most 512 bytes. */
inline std::string headerText(std::string_view text)
{
    std::string value(text.substr(0, 512));
    for (char &c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return value;
}

} // namespace hub

#endif
