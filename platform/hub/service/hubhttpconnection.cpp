#include "platform/hub/service/hubhttpconnection.h"

#include "platform/hub/service/hubanswerchunks.h"
#include "platform/hub/service/hubprotocol.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <poll.h>

#include <chrono>
#include <cstdio>

namespace hub
{

namespace
{

namespace net = boost::asio;
namespace http = boost::beast::http;
using boost::beast::error_code;

/* The transport as the synchronous stream that Beast reads and writes, every call bounded by
 * the deadline in force. */
class BeastStream
{
public:
    explicit BeastStream(Transport &transport) : transport_(transport) {}

    // An absolute time that stays in force for every later call until replaced, so several reads
    // can share one bound.
    void setDeadline(ServiceClock::time_point deadline) { deadline_ = deadline; }
    /* How the last failed call ended. */
    Io lastIo() const { return last_; }

    // Makes one transport read, into the first buffer that has room. A short read is normal for
    // Beast, which calls again until its parser has enough.
    template <class Buffers> std::size_t read_some(const Buffers &buffers, error_code &ec)
    {
        ec = {};
        for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers);
             ++it) {
            const net::mutable_buffer buffer = *it;
            if (buffer.size() == 0)
                continue;
            std::size_t got = 0;
            last_ = transport_.readSome(static_cast<char *>(buffer.data()), buffer.size(), got,
                                        deadline_);
            ec = codeFor(last_);
            return got;
        }
        // Every buffer was empty: no error, and the transport was not touched.
        return 0;
    }
    // Beast's stream requirements ask for a throwing form beside each one that reports through
    // `ec`.
    template <class Buffers> std::size_t read_some(const Buffers &buffers)
    {
        error_code ec;
        const std::size_t n = read_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }

    // Unlike read_some, this sends all the buffers. After a failure the count covers the buffers
    // sent whole: with sizes 5, 100 and 2 and a failure in the second, it returns 5.
    template <class Buffers> std::size_t write_some(const Buffers &buffers, error_code &ec)
    {
        ec = {};
        std::size_t written = 0;
        for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers);
             ++it) {
            const net::const_buffer buffer = *it;
            last_ = transport_.writeAll(static_cast<const char *>(buffer.data()), buffer.size(),
                                        deadline_);
            if ((ec = codeFor(last_)))
                return written;
            written += buffer.size();
        }
        return written;
    }
    template <class Buffers> std::size_t write_some(const Buffers &buffers)
    {
        error_code ec;
        const std::size_t n = write_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }

private:
    // The choice of code matters to Beast: it turns eof into end_of_stream when no byte of a
    // message has arrived, and into partial_message inside one. serveOne and refusalFor tell the
    // two apart.
    static error_code codeFor(Io io)
    {
        switch (io) {
        case Io::kDone: return {};
        case Io::kClosed: return net::error::eof;
        case Io::kTimedOut: return net::error::timed_out;
        default: return net::error::connection_aborted;
        }
    }

    Transport &transport_;
    // Already past by the first call, so each exchange must set its own deadline beforehand.
    ServiceClock::time_point deadline_ = ServiceClock::now();
    Io last_ = Io::kDone;
};

/* The HTTP status and the words of a request refused before it was read whole. */
struct ReadRefusal {
    unsigned status; /* 0: no answer can be given (the peer went away) */
    std::string why;
};

// Picks the answer for a failed read. The parser's limits and the timeout have codes of their own;
// what remains is either a broken connection, which lastIo() reveals, or bytes that arrived well
// but are not valid HTTP. That is why the 400 comes last.
ReadRefusal refusalFor(const error_code &ec, const BeastStream &stream, const Transport &transport)
{
    if (ec == http::error::header_limit)
        return {431, "the request's header fields are too large"};
    if (ec == http::error::body_limit || ec == http::error::buffer_overflow)
        return {413, "the request's body is too large"};
    if (ec == net::error::timed_out)
        return {408, "the request did not arrive in time"};
    if (ec == http::error::partial_message || ec == net::error::eof)
        return {0, "the peer closed the connection in the middle of a request"};
    if (stream.lastIo() == Io::kFailed)
        return {0, "the connection failed: " + transport.failure()};
    return {400, "malformed HTTP: " + ec.message()};
}

/* A whole response with a short text body; Hx-Status when the hub's status is known. */
http::response<http::string_body> textResponse(unsigned status, int hubStatus,
                                               const std::string &text, bool keepAlive)
{
    // 11 is Beast's notation for HTTP/1.1.
    http::response<http::string_body> response(static_cast<http::status>(status), 11);
    response.set(http::field::server, "hxhubd");
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    // A refusal from reading passes kOk because the hub had no say in it, and then the field is
    // left out. kOk is sent only with a 200.
    if (hubStatus != kOk || status == 200)
        response.set(kHubStatusField, std::to_string(hubStatus));
    response.keep_alive(keepAlive);
    response.body() = text + "\n";
    // Derives Content-Length from the body, so it has to follow the line that sets it:
    // "authorised" plus its newline gives 11.
    response.prepare_payload();
    return response;
}

/* The answer as a chunked 200 response: the head goes with the first piece, so a request
 * that fails before any piece can still be answered with its own status. */
class ChunkedAnswer : public AnswerChunks
{
public:
    ChunkedAnswer(BeastStream &stream, const ServiceLimits &limits, bool keepAlive)
        : stream_(stream), limits_(limits), keepAlive_(keepAlive)
    {
    }

    hx::Status write(std::string_view bytes) override
    {
        if (hx::Status status = sendHead(); !status.ok())
            return status;
        // Each piece gets a fresh deadline. A long answer may therefore take longer than
        // writeTimeout in total, as long as the peer keeps reading.
        stream_.setDeadline(ServiceClock::now() + limits_.writeTimeout);
        error_code ec;
        // In chunked coding a chunk of size zero marks the end of the body, so `bytes` must not be
        // empty.
        net::write(stream_, http::make_chunk(net::const_buffer(bytes.data(), bytes.size())), ec);
        if (ec)
            return sendFailure(ec);
        // Counts the answer's own bytes, without the chunk framing, and only pieces that were sent
        // successfully.
        sent_ += bytes.size();
        return hx::Status();
    }

    /* Ends the answer with the trailer carrying the request's status; after a piece that
     * could not be sent, nothing more is. */
    hx::Status finish(const hx::Status &outcome)
    {
        if (!failed_.ok())
            return failed_;
        if (hx::Status status = sendHead(); !status.ok())
            return status;
        http::fields trailer;
        trailer.set(kHubStatusField, std::to_string(outcome.code()));
        if (!outcome.ok())
            trailer.set(kHubMessageField, headerText(outcome.message()));
        stream_.setDeadline(ServiceClock::now() + limits_.writeTimeout);
        error_code ec;
        net::write(stream_, http::make_chunk_last(trailer), ec);
        return ec ? sendFailure(ec) : hx::Status();
    }

    bool headSent() const { return headSent_; }
    std::size_t sent() const { return sent_; }

private:
    hx::Status sendHead()
    {
        if (headSent_)
            return hx::Status();
        // Set before the write, not after: even a head that failed may have been sent in part, so
        // dispatch must no longer try a different response.
        headSent_ = true;
        http::response<http::empty_body> head(http::status::ok, 11);
        head.set(http::field::server, "hxhubd");
        head.set(http::field::content_type, kAnswerContentType);
        head.set(http::field::trailer, kHubStatusField);
        head.keep_alive(keepAlive_);
        head.chunked(true);
        // The serializer is used for the header alone; write() and finish() frame the body
        // themselves.
        http::response_serializer<http::empty_body> serializer(head);
        stream_.setDeadline(ServiceClock::now() + limits_.writeTimeout);
        error_code ec;
        http::write_header(stream_, serializer, ec);
        return ec ? sendFailure(ec) : hx::Status();
    }

    hx::Status sendFailure(const error_code &ec)
    {
        return failed_ = hx::Status(
                   kHubFailure, ec == net::error::timed_out
                                    ? "the peer did not read the answer in time"
                                : ec == net::error::eof
                                    ? "the peer closed the connection before the answer was whole"
                                    : "the answer could not be sent: " + ec.message());
    }

    BeastStream &stream_;
    const ServiceLimits &limits_;
    bool keepAlive_;
    bool headSent_ = false;
    std::size_t sent_ = 0;
    hx::Status failed_; /* the first send that failed */
};

/* What a peer is told of a failure: the hub's internals (its location, the database's own
 * reasons) stay in the service's log. A peer that could not be authorised learns nothing
 * of them, nor does any peer when the hub cannot be opened. */
std::string toldToPeer(const hx::Status &status, bool authorised)
{
    if (status.code() == kUnreachable)
        return "the server cannot open its hub";
    if (!authorised && status.code() == kHubFailure)
        return "the server cannot read its hub's authorised users";
    return status.message();
}

class ConnectionServer
{
public:
    ConnectionServer(Transport &transport, const Peer &peer, HubConnection &hub,
                     const ServiceLimits &limits, int stopFd, const ServiceLog &log,
                     ServiceMetrics *metrics)
        : transport_(transport), stream_(transport), peer_(peer), hub_(hub), limits_(limits),
          stopFd_(stopFd), log_(log), metrics_(metrics),
          buffer_(limits.maxHeaderBytes + limits.maxBodyBytes + 4096)
    {
    }

    /* Whether bytes of a next request are read already: it is served without a wait. */
    bool buffered() const { return buffer_.size() > 0; }

    /* Whether the connection is to be ended by endAndDrain once serveOne said to close it:
     * the service closes it while the peer may still send. Not after a reset, a failure or a
     * peer too slow to send its request in time. */
    bool drainAtClose() const { return drain_; }

    /* Reads and serves one request, which must arrive whole by `deadline`; false when the
     * connection is to be closed. */
    bool serveOne(ServiceClock::time_point deadline)
    {
        const auto start = ServiceClock::now();
        http::request_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(limits_.maxHeaderBytes));
        parser.body_limit(limits_.maxBodyBytes);
        stream_.setDeadline(deadline);
        error_code ec;
        http::read_header(stream_, buffer_, parser, ec);
        if (!ec && !parser.is_done()) {
            if (boost::beast::iequals(parser.get()[http::field::expect], "100-continue")) {
                http::response<http::empty_body> goOn(http::status::continue_, 11);
                http::write(stream_, goOn, ec);
            }
            if (!ec)
                http::read(stream_, buffer_, parser, ec);
        }
        drain_ = false;
        if (ec == http::error::end_of_stream)
            return false;
        if (ec) {
            const ReadRefusal refusal = refusalFor(ec, stream_, transport_);
            log_("refused " + who() + ": " + refusal.why);
            if (refusal.status != 0)
                drain_ = send(textResponse(refusal.status, kOk, refusal.why, false)) &&
                         refusal.status != 408;
            if (refusal.status != 0 && metrics_ != nullptr)
                metrics_->request(parser.is_header_done()
                                      ? std::string_view(parser.get().target().data(),
                                                         parser.get().target().size())
                                      : std::string_view(),
                                  refusal.status, secondsSince(start), 0);
            return false;
        }

        http::request<http::string_body> request = parser.release();
        /* A service that is stopping finishes this request and closes. */
        const bool keepAlive = request.keep_alive() && !stopping();
        Outcome outcome = dispatch(request, keepAlive);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(ServiceClock::now() - start)
                .count();
        if (metrics_ != nullptr) {
            metrics_->request(std::string_view(request.target().data(), request.target().size()),
                              outcome.httpStatus, secondsSince(start), outcome.bytes);
            if (!outcome.hub.ok() && outcome.hub.code() != kNotAuthorized &&
                outcome.httpStatus != 404 && outcome.httpStatus != 405)
                metrics_->hubError(outcome.hub.code());
        }
        log_(who() + " " + std::string(request.method_string()) + " " +
             std::string(request.target()) + " " + std::to_string(outcome.httpStatus) + " " +
             std::to_string(outcome.hub.code()) + " " + std::to_string(outcome.bytes) + "B " +
             std::to_string(ms) + "ms" +
             (outcome.hub.ok() ? std::string() : ": " + outcome.hub.message()));
        drain_ = outcome.sent;
        return keepAlive && outcome.keepOpen;
    }

private:
    struct Outcome {
        unsigned httpStatus = 200;
        hx::Status hub;
        std::size_t bytes = 0;
        bool keepOpen = true; /* whether the connection may serve another request */
        bool sent = true;     /* whether the answer went out whole */
    };

    static double secondsSince(ServiceClock::time_point start)
    {
        return std::chrono::duration<double>(ServiceClock::now() - start).count();
    }

    // Polls with a zero timeout, so it asks without waiting. A negative descriptor means that
    // there is no stop signal to watch.
    bool stopping() const
    {
        pollfd stop = {stopFd_, POLLIN, 0};
        return stopFd_ >= 0 && poll(&stop, 1, 0) > 0;
    }

    // A missing user shows as "-": process 42 on Unix listener L without a user is logged as
    // "L(pid 42) -".
    std::string who() const
    {
        return peer_.address + (peer_.user.empty() ? std::string(" -") : " " + peer_.user);
    }

    template <class Response> bool send(const Response &response)
    {
        stream_.setDeadline(ServiceClock::now() + limits_.writeTimeout);
        error_code ec;
        http::write(stream_, response, ec);
        return !ec;
    }

    /* A refusal with a short text; a peer that is not authorised is refused and the
     * connection closed, so that it holds no place of the service between its requests. */
    Outcome refuse(unsigned httpStatus, hx::Status status, bool keepAlive)
    {
        Outcome outcome;
        outcome.httpStatus = httpStatus;
        keepAlive = keepAlive && authorised_;
        outcome.sent = send(
            textResponse(httpStatus, status.code(), toldToPeer(status, authorised_), keepAlive));
        outcome.keepOpen = outcome.sent && keepAlive;
        outcome.hub = std::move(status);
        return outcome;
    }

    /* A refusal whose HTTP status follows from the hub's code; the code is read before the
     * status is moved into the refusal. */
    Outcome refuse(hx::Status status, bool keepAlive)
    {
        const unsigned httpStatus = httpStatusFor(status.code());
        return refuse(httpStatus, std::move(status), keepAlive);
    }

    Outcome dispatch(const http::request<http::string_body> &request, bool keepAlive)
    {
        const std::string_view target(request.target().data(), request.target().size());
        /* The health of the service is told to every peer a listener lets in, before who
         * asks is judged; it tells no hub data and no user. */
        if (target == kHealthPath && request.method() == http::verb::get)
            return health();
        if (target == kMetricsPath && request.method() == http::verb::get && metrics_ != nullptr) {
            Outcome outcome;
            http::response<http::string_body> response(http::status::ok, 11);
            response.set(http::field::server, "hxhubd");
            response.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
            response.keep_alive(false);
            response.body() = metrics_->render(replicaState());
            response.prepare_payload();
            outcome.sent = send(response);
            outcome.keepOpen = false;
            return outcome;
        }
        /* Who asks is judged before what is asked: to a peer that is not authorised every
         * request is the same refusal. */
        if (hx::Status status = authorize(); !status.ok()) {
            if (metrics_ != nullptr && status.code() == kNotAuthorized)
                metrics_->refusal(peer_.user.empty() ? Refusal::kIdentity
                                                     : Refusal::kAuthorisation);
            return refuse(std::move(status), keepAlive);
        }
        const bool query = target == kQueryPath;
        if (!query && target != kAuthorizePath)
            return refuse(404, hx::Status(kMalformedRequest, "no such resource"), keepAlive);
        if (request.method() != http::verb::post)
            return refuse(405, hx::Status(kMalformedRequest, "only POST is served"), keepAlive);
        if (!query) {
            Outcome outcome;
            outcome.sent = send(textResponse(200, kOk, "authorised", keepAlive));
            outcome.keepOpen = outcome.sent;
            return outcome;
        }

        ChunkedAnswer answer(stream_, limits_, keepAlive);
        hx::Status status =
            serveRequestInChunks(hub_, request.body(), limits_.queryTimeout, answer);
        if (!answer.headSent() && !status.ok())
            return refuse(std::move(status), keepAlive);
        Outcome outcome;
        outcome.bytes = answer.sent();
        hx::Status ended = answer.finish(
            status.ok() ? status : hx::Status(status.code(), toldToPeer(status, true)));
        /* A failure after the head is told in the trailer; the connection is not reused. The
         * log keeps the first failure: a trailer that could not be sent follows from it. */
        outcome.keepOpen = status.ok() && ended.ok();
        outcome.sent = ended.ok();
        outcome.hub = !status.ok() ? std::move(status) : std::move(ended);
        return outcome;
    }

    /* GET /healthz: 200 "ok" when the hub passes its schema check now, else 503 with one
     * word; the reason goes to the log only. The connection is closed after it, so that a peer
     * that is not authorised holds no place of the service between its requests. */
    Outcome health()
    {
        const char *word = "unreachable";
        hx::Status status = checkHub(word);
        if (status.ok())
            status = checkReplay(word);
        Outcome outcome;
        outcome.httpStatus = status.ok() ? 200 : 503;
        outcome.sent =
            send(textResponse(outcome.httpStatus, status.code(), status.ok() ? "ok" : word, false));
        outcome.keepOpen = false;
        outcome.hub = std::move(status);
        return outcome;
    }

    /* A standby whose replay is further behind than the service allows is "lagging". */
    hx::Status checkReplay(const char *&word)
    {
        Hub *hub = nullptr;
        Hub::ReplicaState state;
        hx::Status status = hub_.hub(hub);
        if (status.ok())
            status = hub->replicaState(state);
        if (!status.ok()) {
            word = "unreachable";
            return hx::Status(kUnreachable, "the replication state of the hub " + hub_.location() +
                                                " cannot be read: " + status.message());
        }
        const double allowed = std::chrono::duration<double>(limits_.maxReplayLag).count();
        if (state.known && state.standby && state.lagSeconds > allowed) {
            word = "lagging";
            char detail[128];
            std::snprintf(detail, sizeof detail, " replays %.3f s behind (the bound is %.3f s)",
                          state.lagSeconds, allowed);
            return hx::Status(kUnreachable, "the standby of the hub " + hub_.location() + detail);
        }
        return hx::Status();
    }

    /* The replication state of the hub's server, unknown when the hub cannot tell it now. */
    Hub::ReplicaState replicaState()
    {
        Hub::ReplicaState state;
        Hub *hub = nullptr;
        if (!hub_.hub(hub).ok() || !hub->replicaState(state).ok())
            state = Hub::ReplicaState();
        return state;
    }

    /* The check a client makes before a command, on this connection's hub: its location, the
     * hub opened, its schema. `word` is set to the reason's one word on a failure. */
    hx::Status checkHub(const char *&word)
    {
        word = "unreachable";
        const std::string cannot = "the hub " + hub_.location() + " cannot be opened: ";
        const Engine *engine = nullptr;
        if (hx::Status status = hub_.engine(engine); !status.ok())
            return hx::Status(kUnreachable, cannot + status.message());
        if (hx::Status status = engine->checkLocation(hub_.location()); !status.ok())
            return hx::Status(kUnreachable, cannot + status.message());
        Hub *hub = nullptr;
        if (hx::Status status = hub_.hub(hub); !status.ok())
            return hx::Status(kUnreachable, cannot + status.message());
        hx::Status status = hub->checkSchema();
        if (status.ok())
            return status;
        if (status.code() == kUnreachable)
            return hx::Status(kUnreachable, cannot + status.message());
        word = "schema";
        return hx::Status(status.code(), "the hub " + hub_.location() +
                                             " fails its schema check: " + status.message());
    }

    /* The connection's identity against the hub's authorised users, for every request. */
    hx::Status authorize()
    {
        authorised_ = false;
        if (peer_.user.empty())
            return hx::Status(kNotAuthorized, "the connection established no user");
        Hub *hub = nullptr;
        if (hx::Status status = hub_.hub(hub); !status.ok())
            return hx::Status(kUnreachable, "the hub " + hub_.location() +
                                                " cannot be opened: " + status.message());
        bool authorized = false;
        if (hx::Status status = hub->isAuthorized(peer_.user, authorized); !status.ok())
            return hx::Status(kHubFailure,
                              "the hub's authorised users cannot be read: " + status.message());
        if (!authorized)
            return hx::Status(kNotAuthorized,
                              "user [" + peer_.user + "] is not authorised on this hub");
        authorised_ = true;
        return hx::Status();
    }

    Transport &transport_;
    BeastStream stream_;
    const Peer &peer_;
    HubConnection &hub_;
    const ServiceLimits &limits_;
    int stopFd_;
    const ServiceLog &log_;
    ServiceMetrics *metrics_;
    boost::beast::flat_buffer buffer_; /* kept across requests: it may hold the next ones */
    bool authorised_ = false;          /* the current request's peer passed authorisation */
    bool drain_ = false;
};

} // namespace

void serveConnection(Transport &transport, const Peer &peer, HubConnection &hub,
                     const ServiceLimits &limits, int stopFd, const ServiceLog &log,
                     ServiceMetrics *metrics)
{
    ConnectionServer server(transport, peer, hub, limits, stopFd, log, metrics);
    /* The first request must arrive whole within the read timeout of the connection's
     * start, so that a peer that sends slowly, or not at all, holds its place no longer. */
    const ServiceClock::time_point served = ServiceClock::now();
    for (bool first = true;; first = false) {
        ServiceClock::time_point deadline = served + limits.readTimeout;
        /* Requests that came together are served in turn, without waiting for more bytes;
         * the service that is stopping closes between two of them. */
        if (!server.buffered()) {
            const Io waited = transport.waitForRequest(
                first ? deadline : ServiceClock::now() + limits.idleTimeout, stopFd);
            if (waited == Io::kTimedOut && first)
                log("refused " + peer.address + ": no request arrived in time");
            if (waited != Io::kDone)
                return;
        } else {
            pollfd stop = {stopFd, POLLIN, 0};
            if (stopFd >= 0 && poll(&stop, 1, 0) > 0)
                return;
        }
        if (!first)
            deadline = ServiceClock::now() + limits.readTimeout;
        if (!server.serveOne(deadline)) {
            if (server.drainAtClose())
                transport.endAndDrain(ServiceClock::now() + limits.drainTimeout, limits.drainBytes);
            return;
        }
    }
}

} // namespace hub
