/*
 * The hub service's counters, kept by every thread at once (atomics only) and told by
 * GET /metrics in the Prometheus text format: requests by route and status, their duration,
 * the answer bytes sent, the connections open, refusals by reason and hub errors by kind.
 * They hold no hub data and no user name.
 */
#ifndef PLATFORM_HUB_SERVICE_HUBSERVICEMETRICS_H
#define PLATFORM_HUB_SERVICE_HUBSERVICEMETRICS_H

#include "platform/hub/core/hubstatus.h"
#include "platform/hub/service/hubprotocol.h"
#include "platform/hub/storage/hubstorage.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace hub
{

enum class Refusal {
    kLimit,         /* a connection past a bound of the service */
    kIdentity,      /* a TLS handshake refused or unfinished, a connection that named no user */
    kAuthorisation, /* a user not in AUTHUSERS */
};

class ServiceMetrics
{
public:
    /* One request answered: its path (a route of the service, or another), HTTP status,
     * time taken and the answer's bytes. */
    void request(std::string_view path, unsigned status, double seconds, std::size_t bytes);
    void refusal(Refusal reason);
    /* A request that failed with hub status `code` (not kOk, not kNotAuthorized). */
    void hubError(int code);
    void connectionOpened() { ++open_; }
    void connectionClosed() { --open_; }

    /* The exposition: every family with its HELP and TYPE; with `replica` known (a hub
     * whose engine has replicas), whether its server is a standby and its replay lag. */
    std::string render(const Hub::ReplicaState &replica = Hub::ReplicaState()) const;

    static constexpr std::size_t kRoutes = 5;
    static constexpr std::size_t kStatuses = 15;
    static constexpr std::size_t kBuckets = 12; /* the last is +Inf */
    static constexpr std::size_t kReasons = 3;
    static constexpr std::size_t kKinds = 8;

private:
    using Counter = std::atomic<std::uint64_t>;
    std::array<std::array<Counter, kStatuses>, kRoutes> requests_{};
    std::array<Counter, kBuckets> buckets_{}; /* each bucket's own, not cumulative */
    Counter durationMicros_{0};
    Counter durationCount_{0};
    Counter bytes_{0};
    std::atomic<std::int64_t> open_{0};
    std::array<Counter, kReasons> refusals_{};
    std::array<Counter, kKinds> hubErrors_{};
};

namespace metricsdetail
{

/* The last of each list stands for every other value. */
inline const char *const kRouteNames[ServiceMetrics::kRoutes] = {
    kQueryPath, kAuthorizePath, kHealthPath, kMetricsPath, "other"};
inline const unsigned kStatusValues[ServiceMetrics::kStatuses - 1] = {
    200, 400, 403, 404, 405, 408, 413, 422, 431, 500, 502, 503, 504, 505};
inline const double kBucketBounds[ServiceMetrics::kBuckets - 1] = {
    0.001, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 10};
inline const char *const kReasonNames[ServiceMetrics::kReasons] = {"limit", "identity",
                                                                   "authorisation"};
inline const int kKindCodes[ServiceMetrics::kKinds - 1] = {
    kMalformedRequest, kBadQuery,     kUnknownName, kHubFailure,
    kNoMemory,         kQueryTimeout, kUnreachable};
inline const char *const kKindNames[ServiceMetrics::kKinds] = {
    "malformed_request", "bad_query",     "unknown_name", "hub_failure",
    "no_memory",         "query_timeout", "unreachable",  "other"};

inline std::size_t routeIndex(std::string_view path)
{
    for (std::size_t i = 0; i + 1 < ServiceMetrics::kRoutes; ++i)
        if (path == kRouteNames[i])
            return i;
    return ServiceMetrics::kRoutes - 1;
}

inline std::size_t statusIndex(unsigned status)
{
    for (std::size_t i = 0; i + 1 < ServiceMetrics::kStatuses; ++i)
        if (status == kStatusValues[i])
            return i;
    return ServiceMetrics::kStatuses - 1;
}

inline void family(std::string &out, const char *name, const char *type, const char *help)
{
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

inline std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

} // namespace metricsdetail

/* The counters' updates and their exposition. */

inline void ServiceMetrics::request(std::string_view path, unsigned status, double seconds,
                                    std::size_t bytes)
{
    ++requests_[metricsdetail::routeIndex(path)][metricsdetail::statusIndex(status)];
    std::size_t bucket = 0;
    while (bucket + 1 < kBuckets && seconds > metricsdetail::kBucketBounds[bucket])
        ++bucket;
    ++buckets_[bucket];
    durationMicros_ += static_cast<std::uint64_t>(seconds * 1e6);
    ++durationCount_;
    bytes_ += bytes;
}

inline void ServiceMetrics::refusal(Refusal reason)
{
    ++refusals_[static_cast<std::size_t>(reason)];
}

inline void ServiceMetrics::hubError(int code)
{
    std::size_t kind = 0;
    while (kind + 1 < kKinds && code != metricsdetail::kKindCodes[kind])
        ++kind;
    ++hubErrors_[kind];
}

inline std::string ServiceMetrics::render(const Hub::ReplicaState &replica) const
{
    std::string out;
    metricsdetail::family(out, "hxhubd_requests_total", "counter",
                          "Requests answered, by route and HTTP status.");
    for (std::size_t r = 0; r < kRoutes; ++r)
        for (std::size_t s = 0; s < kStatuses; ++s) {
            const std::uint64_t count = requests_[r][s].load();
            if (count == 0)
                continue;
            const std::string status = s + 1 < kStatuses
                                           ? std::to_string(metricsdetail::kStatusValues[s])
                                           : std::string("other");
            out += std::string("hxhubd_requests_total{route=\"") + metricsdetail::kRouteNames[r] +
                   "\",status=\"" + status + "\"} " + std::to_string(count) + "\n";
        }
    metricsdetail::family(out, "hxhubd_request_duration_seconds", "histogram",
                          "Time from a request's first byte read to its answer sent.");
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        cumulative += buckets_[b].load();
        const std::string le = b + 1 < kBuckets
                                   ? metricsdetail::number(metricsdetail::kBucketBounds[b])
                                   : std::string("+Inf");
        out += "hxhubd_request_duration_seconds_bucket{le=\"" + le + "\"} " +
               std::to_string(cumulative) + "\n";
    }
    out += "hxhubd_request_duration_seconds_sum " +
           metricsdetail::number(static_cast<double>(durationMicros_.load()) / 1e6) + "\n";
    /* The count is the +Inf bucket's, read once, so that the two always agree. */
    out += "hxhubd_request_duration_seconds_count " + std::to_string(cumulative) + "\n";
    metricsdetail::family(out, "hxhubd_answer_bytes_total", "counter",
                          "Bytes of query answers sent.");
    out += "hxhubd_answer_bytes_total " + std::to_string(bytes_.load()) + "\n";
    metricsdetail::family(out, "hxhubd_open_connections", "gauge", "Connections being served now.");
    out += "hxhubd_open_connections " + std::to_string(open_.load()) + "\n";
    metricsdetail::family(out, "hxhubd_refusals_total", "counter",
                          "Connections and requests refused, by reason.");
    for (std::size_t i = 0; i < kReasons; ++i)
        out += std::string("hxhubd_refusals_total{reason=\"") + metricsdetail::kReasonNames[i] +
               "\"} " + std::to_string(refusals_[i].load()) + "\n";
    metricsdetail::family(out, "hxhubd_hub_errors_total", "counter",
                          "Requests that failed in the hub, by kind.");
    for (std::size_t i = 0; i < kKinds; ++i)
        out += std::string("hxhubd_hub_errors_total{kind=\"") + metricsdetail::kKindNames[i] +
               "\"} " + std::to_string(hubErrors_[i].load()) + "\n";
    if (replica.known) {
        metricsdetail::family(out, "hxhubd_hub_standby", "gauge",
                              "1 when the hub's server is a standby replaying another's changes.");
        out += std::string("hxhubd_hub_standby ") + (replica.standby ? "1" : "0") + "\n";
        metricsdetail::family(out, "hxhubd_hub_replay_lag_seconds", "gauge",
                              "How far the standby's replay is behind what it has received.");
        out += "hxhubd_hub_replay_lag_seconds " + metricsdetail::number(replica.lagSeconds) + "\n";
    }
    return out;
}

} // namespace hub

#endif
