/*
 * Sends requests to a served hub as HTTP POSTs through libcurl, over a Unix socket or a URL, and
 * turns what comes back into one status. post() does the work for queries and authorisation checks
 * alike: curl calls onHeader() and onBody() during the transfer, they fill an Exchange, and post()
 * judges it afterwards. A 200 alone is no success, because the final status comes in the trailer
 * after the body. unanswered_ records whether another server may be tried, and check() can leave
 * its authorisation result for the next authorizeUser(). Two C entry points at the end create the
 * client.
 */
#include "platform/hub/client/hubnetclient.h"

#include "platform/hub/client/hubnetentry.h"
#include "platform/hub/client/hubnetfiles.h"
#include "platform/hub/core/hublocation.h"
#include "platform/hub/request/hubrequest.h"
#include "platform/hub/service/hubprotocol.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <type_traits>
#include <unistd.h>

namespace hub
{

namespace
{

/* The most of a refusal's body kept as its message. */
constexpr std::size_t kMessageBytes = 4096;

// curl's global set-up must come before the first handle and run once per process, even when
// several threads make their first request together.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Strips line ends and spaces at the back but just spaces at the front: " 0\r\n" becomes "0".
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    return text.substr(start);
}

/* A status code the server sent, if it is one of the request statuses. */
bool knownRequestCode(const std::string &text, RequestCode &code)
{
    // Digits alone are accepted, so no sign or blank gets through, and 11 of them at most always
    // fit a long long, so atoll cannot overflow.
    if (text.empty() || text.size() > 11 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long long value = std::atoll(text.c_str());
    // A number outside this list returns false and leaves `code` as it was, so the cast never
    // makes a RequestCode without a name here.
    switch (value) {
    case kOk:
    case kBadArgument:
    case kMalformedRequest:
    case kBadQuery:
    case kUnknownName:
    case kHubFailure:
    case kNoMemory:
    case kNotAuthorized:
    case kQueryTimeout:
    case kUnreachable: code = static_cast<RequestCode>(value); return true;
    default: return false;
    }
}

// %g drops needless zeros: 1500 ms gives "1.5 s" and 30000 ms gives "30 s".
std::string seconds(std::chrono::milliseconds ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms.count()) / 1000);
    return text;
}

} // namespace

namespace
{

/* What one request brought back. */
struct Exchange {
    AnswerChunks *answer = nullptr; /* where a 200's body goes */
    hx::Status answerFailure;       /* what `answer` refused, which stopped the transfer */
    std::string refusal;            /* the start of any other answer's body: its words */
    long httpStatus = 0;            /* of the last head */
    // Set by the blank line that ends a head and cleared by a new status line. onHeader() uses it
    // to tell trailer fields from head fields, post() to tell a cut answer from none.
    bool headEnded = false;
    std::string headStatus, headMessage;       /* Hx-Status, Hx-Message of the head */
    std::string trailerStatus, trailerMessage; /* and of the trailer */
    // Set when keeping a refusal's text ran out of memory, so that post() can report that instead
    // of a lost connection.
    bool noMemory = false;
};

// curl hands over one header line per call, without a terminating zero, hence the copy into a
// string. Returning another count than `bytes` would abort the transfer.
std::size_t onHeader(char *data, std::size_t size, std::size_t count, void *context)
{
    auto &exchange = *static_cast<Exchange *>(context);
    const std::size_t bytes = size * count;
    const std::string line(data, bytes);
    if (line.compare(0, 5, "HTTP/") == 0) {
        /* A new head (after an interim 1xx, say): what an earlier one said is not kept. */
        const std::size_t space = line.find(' ');
        // In "HTTP/1.1 200 OK" the space is at 8; atol skips it and reads 200. A line without a
        // space counts as status 0.
        exchange.httpStatus = space == std::string::npos ? 0 : std::atol(line.c_str() + space);
        exchange.headEnded = false;
        exchange.headStatus.clear();
        exchange.headMessage.clear();
        return bytes;
    }
    if (line == "\r\n" || line == "\n") {
        exchange.headEnded = true;
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return bytes;
    // Split at the first colon, so a message may hold colons itself: "Hx-Message: a: b" gives "a:
    // b".
    const std::string name = line.substr(0, colon);
    const std::string value = trimmed(line.substr(colon + 1));
    /* Fields after the head's end are the chunked answer's trailer. */
    const bool trailer = exchange.headEnded;
    // HTTP field names are compared without regard to case, since a server or proxy may write them
    // differently.
    if (strcasecmp(name.c_str(), kHubStatusField) == 0)
        (trailer ? exchange.trailerStatus : exchange.headStatus) = value;
    else if (strcasecmp(name.c_str(), kHubMessageField) == 0)
        (trailer ? exchange.trailerMessage : exchange.headMessage) = value;
    return bytes;
}

// The status line has already set httpStatus when the body arrives, so it decides here whether
// bytes are answer rows or the words of a refusal. Refusal text never reaches the caller's
// AnswerChunks.
std::size_t onBody(char *data, std::size_t size, std::size_t count, void *context)
{
    auto &exchange = *static_cast<Exchange *>(context);
    const std::size_t bytes = size * count;
    if (exchange.httpStatus == 200) {
        // curl would report just a failed write, so the status with the real reason is kept for
        // post() to return.
        exchange.answerFailure = exchange.answer->write(std::string_view(data, bytes));
        return exchange.answerFailure.ok() ? bytes : 0; /* 0 stops the transfer */
    }
    try {
        // With 4000 bytes held, a piece of 200 adds 96. What is past the limit is dropped but
        // still counted as taken, so the transfer runs on to its end and its status can be read.
        if (exchange.refusal.size() < kMessageBytes)
            exchange.refusal.append(data, std::min(bytes, kMessageBytes - exchange.refusal.size()));
    } catch (const std::bad_alloc &) {
        exchange.noMemory = true;
        return 0; /* stops the transfer */
    }
    return bytes;
}

/* An answer's pieces gathered whole in one buffer. */
class GatheredAnswer : public AnswerChunks
{
public:
    // Keeps references, so the buffer and the location text must outlive this object; its users
    // here create it for a single post().
    GatheredAnswer(ByteBuffer &buffer, const std::string &location)
        : buffer_(buffer), location_(location)
    {
    }
    hx::Status write(std::string_view bytes) override
    {
        // write() is called from within curl's C code, which an exception must not cross, so a
        // failed append becomes a status.
        try {
            buffer_.append(bytes);
        } catch (const std::bad_alloc &) {
            return hx::Status(kNoMemory, "no memory for the answer of the hub " + location_);
        }
        return hx::Status();
    }

private:
    ByteBuffer &buffer_;
    const std::string &location_;
};

/* The error (errno) with which a connection to the Unix socket `path` fails now, 0 when it is
 * made (and closed at once). */
int unixConnectError(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so a path exactly as long as sun_path is
    // refused as well. The zeroed address supplies that terminator.
    if (path.size() >= sizeof address.sun_path)
        return ENAMETOOLONG;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Non-blocking, so a full backlog shows at once as EAGAIN instead of holding the caller up.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    // errno is read before close(), which could overwrite it.
    const int error =
        connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 ? 0 : errno;
    close(fd);
    return error;
}

/* Why a connection that failed with `error` (errno; 0 when the system kept none) was not
 * made, in the user's words. curl connects without waiting, and of a refusal that is not
 * final (EAGAIN: a Unix socket's backlog is full) it keeps no reason but "Failed to connect
 * to localhost port 80": the system is then asked once more, the same way. */
std::string connectFailure(long error, const std::string &unixSocket)
{
    // The second attempt may succeed where the first did not; 0 then means the refusal has passed,
    // and the text says so.
    if (error == 0 && !unixSocket.empty()) {
        error = unixConnectError(unixSocket);
        if (error == 0)
            return "the hub's socket refused the connection for a moment (it accepts "
                   "connections again)";
    }
    switch (error) {
    // Reached just without a Unix socket; the empty text makes whyNotReached() fall back on curl's
    // own words.
    case 0: return std::string();
    case ECONNREFUSED: return "connection refused";
    case ENOENT: return "no such socket";
    case EAGAIN:
        return "the hub's socket refused the connection: its backlog of connections waiting to "
               "be accepted is full (EAGAIN)";
    default: return std::strerror(static_cast<int>(error));
    }
}

/* Why a request that got no answer failed, in the user's words; `unixSocket` is the path of
 * the hub's socket, empty over TLS. */
std::string whyNotReached(CURL *curl, CURLcode rc, const char *error, const NetSettings &settings,
                          const std::string &unixSocket)
{
    const bool tls = unixSocket.empty();
    // curl does not fill its error buffer for every failure; when it is empty, the general text
    // for the code stands in.
    const std::string detail = error[0] != '\0' ? std::string(error) : curl_easy_strerror(rc);
    long osError = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
    switch (rc) {
    case CURLE_COULDNT_CONNECT: {
        const std::string why = connectFailure(osError, unixSocket);
        return why.empty() ? detail : why;
    }
    case CURLE_COULDNT_RESOLVE_HOST: return "host name not resolved (" + detail + ")";
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t connected = 0;
        curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME_T, &connected);
        curl_off_t tcp = 0;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &tcp);
        // Both times are 0 until a connection is made, so this timeout struck while connecting: a
        // connectTimeout of 5000 ms reads "connect timed out after 5 s".
        if (tcp == 0 && connected == 0)
            return "connect timed out after " + seconds(settings.connectTimeout);
        return "no answer within " + seconds(settings.requestTimeout) + " (HX_HUB_TIMEOUT)";
    }
    case CURLE_PEER_FAILED_VERIFICATION:
        // curl has one code for an untrusted certificate and for a name that does not match, so
        // the error text has to tell them apart. Wording that matches neither phrase is reported
        // as a matter of trust.
        if (std::strstr(error, "subject name") != nullptr ||
            std::strstr(error, "does not match") != nullptr)
            return "the server's certificate does not match its name (" + detail + ")";
        return "certificate not trusted (" + detail + ")";
    case CURLE_SSL_CACERT_BADFILE: return "the CA file cannot be read (" + detail + ")";
    case CURLE_SSL_CERTPROBLEM: return "the client certificate cannot be used (" + detail + ")";
    default:
        /* Under TLS 1.3 the client's side of the handshake ends before the server has judged
         * the client's certificate: a refusal shows as the connection failing right after. */
        if (tls && (rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR || rc == CURLE_GOT_NOTHING))
            return "the hub refused the TLS connection (" + detail + ")";
        // Over TLS the test above has already taken this code, so this wording is for the Unix
        // socket.
        if (rc == CURLE_GOT_NOTHING)
            return "the hub closed the connection without an answer";
        // An alert is sent by the other side, so it is tested before the general handshake
        // failure, which would hide that the hub itself refused.
        if (std::strstr(error, "alert") != nullptr)
            return "the hub refused the TLS connection (" + detail + ")";
        if (rc == CURLE_SSL_CONNECT_ERROR)
            return "TLS handshake failed (" + detail + ")";
        return detail;
    }
}

} // namespace

// With tellUnreachable false, toldUnreachable_ starts as true, so unreachable() behaves as if its
// line had been printed and stays silent.
NetClient::NetClient(std::string location, NetSettings settings, bool tellUnreachable)
    : location_(std::move(location)), shown_(displayLocation(location_)),
      settings_(std::move(settings)), toldUnreachable_(!tellUnreachable)
{
    if (location_.compare(0, 5, "unix:") == 0) {
        // "unix:/a.sock" gives the socket path "/a.sock". The localhost in the URL just satisfies
        // HTTP; the connection goes to the socket path set in post().
        unixSocket_ = location_.substr(5);
        base_ = "http://localhost";
    } else {
        base_ = location_;
        while (!base_.empty() && base_.back() == '/')
            base_.pop_back();
    }
}

NetClient::~NetClient()
{
    // The handle refers to the header list, so it is released first.
    if (curl_ != nullptr)
        curl_easy_cleanup(static_cast<CURL *>(curl_));
    if (headers_ != nullptr)
        curl_slist_free_all(static_cast<curl_slist *>(headers_));
}

hx::Status NetClient::unreachable(const std::string &why)
{
    // check() returns its failure to a caller that reports it, so the bare reason is given,
    // nothing is printed, and the one line stays available for a later request.
    if (checking_)
        return hx::Status(kUnreachable, hidePasswords(why, location_));
    if (!toldUnreachable_) {
        toldUnreachable_ = true;
        std::fprintf(stderr, "%s: the hub %s cannot be reached: %s\n",
                     program_invocation_short_name, shown_.c_str(),
                     hidePasswords(why, location_).c_str());
    }
    return hx::Status(kUnreachable,
                      "the hub " + shown_ + " cannot be reached: " + hidePasswords(why, location_));
}

// Runs one request and judges it in a fixed order: a failure on this side first, then no answer at
// all, then a cut answer, then the status the hub sent. The Exchange and the error buffer live on
// this stack, and the handle keeps pointers to them during the transfer.
hx::Status NetClient::post(const char *path, std::string_view body, AnswerChunks &answer)
{
    // Reset for each request, so that an earlier failure does not send a FleetClient on to the
    // next server after this one.
    unanswered_ = false;
    initialiseCurl();
    // The handle is kept between requests, which lets curl reuse an open connection. It also makes
    // a NetClient unfit for requests from two threads at once.
    if (curl_ == nullptr) {
        curl_ = curl_easy_init();
        curl_slist *headers = curl_slist_append(
            nullptr, (std::string("Content-Type: ") + kRequestContentType).c_str());
        /* No "Expect: 100-continue": a request is small, and the wait for it costs a turn. */
        if (headers != nullptr)
            headers_ = curl_slist_append(headers, "Expect:");
        // A failed append returns null and leaves the old list with its owner, so the first list
        // is released here.
        if (headers_ == nullptr && headers != nullptr)
            curl_slist_free_all(headers);
        if (curl_ == nullptr || headers_ == nullptr)
            return hx::Status(kNoMemory, "no memory for a request to the hub " + shown_);
    }
    CURL *curl = static_cast<CURL *>(curl_);
    Exchange exchange;
    exchange.answer = &answer;
    char error[CURL_ERROR_SIZE] = "";
    const std::string url = base_ + path;

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Keeps curl from using signals for its timeouts, which would be a hazard in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist *>(headers_));
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // curl does not copy the body, so `body` must stay valid until the transfer ends. Its size is
    // given because a string_view has no terminating zero and a request may contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings_.connectTimeout.count()));
    // This limit covers the whole exchange, from connecting to the last byte. The time that
    // `answer` spends taking in chunks counts too, since its write() runs inside the transfer.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.requestTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    // Sets the lowest version accepted; a newer one can still be negotiated.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!unixSocket_.empty())
        curl_easy_setopt(curl, CURLOPT_UNIX_SOCKET_PATH, unixSocket_.c_str());
    if (!settings_.certificate.empty())
        curl_easy_setopt(curl, CURLOPT_SSLCERT, settings_.certificate.c_str());
    if (!settings_.key.empty())
        curl_easy_setopt(curl, CURLOPT_SSLKEY, settings_.key.c_str());
    // An empty setting leaves the option alone, so without a CA file curl's default trust store
    // applies.
    if (!settings_.ca.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.ca.c_str());

    const CURLcode rc = curl_easy_perform(curl);
    /* The handle outlives this call; nothing of this call's may stay in it. */
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);

    // Tested before rc: onBody() stopped the transfer itself, and the tests below would call that
    // a lost connection.
    if (!exchange.answerFailure.ok())
        return exchange.answerFailure;
    if (exchange.noMemory) {
        return hx::Status(kNoMemory, "no memory for the answer of the hub " + shown_);
    }
    // No complete head means that no answer began, so the request may go to another server of a
    // fleet.
    if (rc != CURLE_OK && !exchange.headEnded) {
        unanswered_ = true;
        return unreachable(whyNotReached(curl, rc, error, settings_, unixSocket_));
    }
    // The head had arrived, so unanswered_ stays false: rows may already be with the caller, and
    // asking another server would deliver them twice.
    if (rc != CURLE_OK) {
        return hx::Status(kHubFailure, "the connection to the hub " + shown_ +
                                           " was lost in the middle of the answer (" +
                                           (error[0] != '\0' ? error : curl_easy_strerror(rc)) +
                                           ")");
    }
    RequestCode code = kHubFailure;
    /* A server too busy to serve: another server of the hub may. */
    unanswered_ = exchange.httpStatus == 503;
    if (exchange.httpStatus == 200) {
        // The hub can fail after it has sent 200 and some rows, so only a trailer saying kOk makes
        // the answer complete.
        if (knownRequestCode(exchange.trailerStatus, code) && code == kOk)
            return hx::Status();
        if (exchange.trailerStatus.empty())
            return hx::Status(kHubFailure, "the answer of the hub " + shown_ +
                                               " ended without its status: it was cut short");
        // A trailer status that cannot be read still marks a failure, reported as kHubFailure.
        if (!knownRequestCode(exchange.trailerStatus, code) || code == kOk)
            code = kHubFailure;
        return hx::Status(code, "the hub " + shown_ + " failed in the middle of the answer: " +
                                    exchange.trailerMessage);
    }
    // Other HTTP statuses carry the code in the head. Without a usable one, or with a kOk that
    // contradicts the HTTP status, 503 becomes kUnreachable and another, such as 502 from a proxy,
    // kHubFailure.
    if (!knownRequestCode(exchange.headStatus, code) || code == kOk)
        code = exchange.httpStatus == 503 ? kUnreachable : kHubFailure;
    const std::string why = trimmed(exchange.refusal);
    // Goes through unreachable() to follow the same rules for printing as a failed connection. A
    // 503 with an empty body gives "HTTP status 503".
    if (code == kUnreachable)
        return unreachable(why.empty() ? "HTTP status " + std::to_string(exchange.httpStatus)
                                       : why);
    /* A server of the binary answers' time refuses this host's requests in these words. */
    if (code == kMalformedRequest && why.find("begins with no HXQ1") != std::string::npos)
        return hx::Status(code, "the hub " + shown_ +
                                    " reads requests of format HXQ1 (answers HXA1), and this "
                                    "host sends HXQ2 (answers HXA2): the host and the hub are "
                                    "of different versions");
    return hx::Status(code, "the hub " + shown_ + " refused the request (HTTP " +
                                std::to_string(exchange.httpStatus) + "): " + why);
}

hx::Status NetClient::query(std::string_view queryText, ByteBuffer &answer)
{
    answer.clear();
    GatheredAnswer gathered(answer, shown_);
    hx::Status status = streamQuery(queryText, gathered);
    // Rows may have been gathered before the trailer reported a failure; they are dropped so that
    // no partial answer looks whole.
    if (!status.ok())
        answer.clear();
    return status;
}

hx::Status NetClient::streamQuery(std::string_view queryText, AnswerChunks &chunks)
{
    try {
        // The built request is a temporary that lives until this statement ends, which is long
        // enough for the body that post() does not copy.
        return post(kQueryPath, buildRequest(queryText), chunks);
    } catch (const std::bad_alloc &) {
        return hx::Status(kNoMemory, "no memory for a request to the hub " + shown_);
    }
}

namespace
{

/* Why the socket path of `unix:PATH` cannot be a hub's socket, or "" when it may be one. */
std::string socketPathFault(const std::string &path)
{
    if (path.empty())
        return "unix: names no socket path (write unix:PATH)";
    struct stat info;
    // stat follows symbolic links, so a link to a socket passes as a socket.
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? "no such socket" : std::strerror(errno);
    if (S_ISSOCK(info.st_mode))
        return "";
    if (S_ISREG(info.st_mode))
        return path + " is a regular file, not a socket (a hub file is named without unix:)";
    return path + " is not a socket";
}

} // namespace

// Looks at local files first, then asks the hub for the user's authorisation, which also proves
// that it can be reached. A refusal does not fail the check: it is kept, and authorizeUser()
// returns it.
hx::Status NetClient::check()
{
    // Drops the result of an earlier check, so that a check that fails leaves none behind.
    authorizationKept_ = false;
    if (location_.compare(0, 5, "unix:") != 0) {
        if (hx::Status status = checkTlsFiles(settings_); !status.ok())
            return status;
    } else if (const std::string fault = socketPathFault(unixSocket_); !fault.empty()) {
        // No request was sent, yet this counts as unanswered, so that a FleetClient moves on to
        // its next server.
        unanswered_ = true;
        return hx::Status(kUnreachable, fault);
    }
    checking_ = true;
    hx::Status status = askAuthorization();
    checking_ = false;
    // Nothing is kept for an unreachable hub, so a later authorizeUser() asks it again.
    if (status.code() == kUnreachable)
        return status;
    authorization_ = std::move(status);
    authorizationKept_ = true;
    return hx::Status();
}

hx::Status NetClient::authorizeUser()
{
    if (authorizationKept_) {
        // The kept result serves one call and spares a second request right after check(); the
        // call after that asks the hub anew.
        authorizationKept_ = false;
        return authorization_;
    }
    return askAuthorization();
}

std::string NetClient::refusedWho(const std::string &message) const
{
    /* The server says "user [NAME] is not authorised on this hub". */
    const std::size_t open = message.find("user [");
    // A missing "user [" carries npos over to `close`, so one test covers both missing marks, and
    // the message is then returned unchanged.
    const std::size_t close = open == std::string::npos ? open : message.find(']', open);
    if (close == std::string::npos)
        return message;
    // "user [" is 6 characters long: for "user [ann]" at 0 the bracket closes at 9, and the 3
    // characters from 6 are "ann".
    const std::string name = message.substr(open + 6, close - open - 6);
    const std::string who = unixSocket_.empty() && location_.compare(0, 5, "unix:") != 0
                                ? "the client certificate's name [" + name + "]"
                                : "user [" + name + "]";
    return who + " is not authorised on hub [" + shown_ + "]";
}

// Sends a request with an empty body and looks at the status alone. A failure other than a refusal
// is returned as ok, except an unreachable hub during check(); unanswered_, set by post(), still
// shows whether a server answered.
hx::Status NetClient::askAuthorization()
{
    try {
        ByteBuffer ignored;
        GatheredAnswer gathered(ignored, shown_);
        hx::Status status = post(kAuthorizePath, std::string_view(), gathered);
        if (status.code() == kNotAuthorized)
            return hx::Status(kNotAuthorized, refusedWho(status.message()));
        /* In check(), a hub not reached is check()'s failure. */
        if (checking_ && status.code() == kUnreachable)
            return status;
        return hx::Status();
    } catch (const std::bad_alloc &) {
        return hx::Status(); /* the first request tells */
    }
}

} // namespace hub

// Exported under its plain C name so that a loader can look it up. Both pointers must be non-null,
// and the caller owns the returned client. Exceptions must not leave a C entry, so a failure of
// any kind returns null.
extern "C" __attribute__((visibility("default"))) hub::Client *
hubNetMakeClient(const char *location, const hub::ClientSettings *settings)
{
    static_assert(std::is_same_v<decltype(&hubNetMakeClient), HubNetMakeClient *>,
                  "the entry is of the type the loader calls");
    try {
        return new hub::NetClient(location, hub::netSettings(*settings));
    } catch (...) {
        return nullptr;
    }
}

extern "C" __attribute__((visibility("default"))) hub::Client *
hubNetMakeMemberClient(const char *location, const hub::ClientSettings *settings)
{
    static_assert(std::is_same_v<decltype(&hubNetMakeMemberClient), HubNetMakeMemberClient *>,
                  "the entry is of the type the loader calls");
    try {
        // The false silences this client's own line on standard error, since a FleetClient prints
        // one for all its servers. Otherwise the contract is that of hubNetMakeClient.
        return new hub::NetClient(location, hub::netSettings(*settings), false);
    } catch (...) {
        return nullptr;
    }
}
