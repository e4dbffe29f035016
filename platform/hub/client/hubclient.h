/*
 * The client seam: what the host asks of a hub, wherever the hub is.
 *
 * A client is made for one hub location (makeClient) and keeps its connection to the hub
 * from first use until it is destroyed. It is used by one thread at a time. Its statuses are
 * the request statuses of hubstatus.h, each with a message that names the location.
 */
#ifndef PLATFORM_HUB_CLIENT_HUBCLIENT_H
#define PLATFORM_HUB_CLIENT_HUBCLIENT_H

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/client/hubclientsettings.h"
#include "platform/hub/core/hubbuffers.h"
#include "platform/hub/core/hubstatus.h"

#include <memory>
#include <string>
#include <string_view>

namespace hub
{

/* What check() ends with when a file named for reaching the hub (a TLS certificate, key or
 * CA) is at fault, before any connection: missing or unreadable, or read but unusable. No
 * request status equals them. */
constexpr int kLocalFileUnreadable = 0x7C4C8066;
constexpr int kLocalFileUnusable = 0x7C4C8078;

class Client
{
public:
    virtual ~Client() = default;

    /* The location the client was made for. */
    virtual const std::string &location() const = 0;

    /* The check before a command runs: ok when the hub can be reached and holds every table
     * and column the commands read; otherwise why not, in words for the user, without the
     * location (the caller names it): kUnreachable when the hub cannot be reached or opened,
     * kLocalFileUnreadable or kLocalFileUnusable for a file of the user's (above), another
     * code when the hub opens but is unusable. The connection stays open for the requests
     * that follow. */
    virtual hx::Status check() = 0;

    /* Sends `queryText` (hubquery.h) in a request (hubrequest.h) and receives the answer
     * (hubanswer.h) into `answer`; on failure `answer` is empty. */
    virtual hx::Status query(std::string_view queryText, ByteBuffer &answer) = 0;

    /* The same, the answer's bytes handed to `chunks` piece by piece as they come, so that
     * they need not be gathered. Ok when one whole answer was handed on; otherwise the
     * status, and what was handed on is no answer to use. A failure of `chunks` stops the
     * request and is returned as it is. `chunks` may be called on another thread than the
     * caller's, one call at a time, every call returned when this returns. */
    virtual hx::Status streamQuery(std::string_view queryText, AnswerChunks &chunks) = 0;

    /* Ok when the user this process acts as may use the hub; kNotAuthorized saying which user
     * on which hub when the hub answers that the user may not (or the user cannot be told).
     * When the hub cannot answer (it cannot be reached, or its check fails), the hub's own
     * code and reason: not kNotAuthorized, so that a caller can let the command go on and
     * have its requests report the hub's failure. Either way the requests that follow read
     * nothing until a check passes: a served hub checks each one itself; the client of a hub
     * this process opens fails each with the refusal, or checks again first when the check
     * could not be answered and fails the request with that check's failure. */
    virtual hx::Status authorizeUser() = 0;

    /* Whether the last call failed before any answer began: the server could not be
     * connected to or answered 503, so that another server of the same hub may be asked. */
    virtual bool unanswered() const { return false; }

    /* The location of the server that answered the last call: the location itself but for
     * a list of servers (hubfleetclient.h), whose is empty before any answer. */
    virtual const std::string &servedBy() const { return location(); }
};

/* Whether `location` names a hub served by hxhubd: `unix:PATH` (its Unix socket) or
 * `https://HOST:PORT` (its TLS listener). A hub file whose name begins with "unix:" is
 * named "./unix:...". */
bool isServedLocation(std::string_view location);

/* The client for `location`, chosen by its scheme as libpq and libcurl choose by theirs. A
 * served hub's (above) is the network client (hubnetclient.h), loaded on first use and made
 * with `settings`. Every
 * other location is a hub that this process opens itself (EmbeddedClient): a plain path is a
 * hub file, a URL is served by the storage engine of its scheme. A location that no engine
 * serves, or a served one when the network client cannot be loaded, makes a client whose
 * every call fails, saying so. A comma-separated list of served locations
 * (servedLocationList, hubfleetclient.h) makes the client of those servers, tried in turn. Throws
 * std::bad_alloc when memory runs out. */
std::unique_ptr<Client> makeClient(const std::string &location, const ClientSettings &settings);

/* The same with the settings the environment gives when it is called (clientSettings()). */
std::unique_ptr<Client> makeClient(const std::string &location);

} // namespace hub

#endif
