/*
 * The client of a served hub (hxhubd, docs/hub-service.md), over libcurl: `unix:PATH` for
 * its Unix socket, `https://HOST:PORT` for its TLS listener (the server's certificate must
 * match HOST). Built into libhxhubnet.so, which makeClient loads on first use of such a
 * location (hubnetentry.h), so that a hub file's listing never loads libcurl.
 *
 * The connection is made by check(), or else on the first request, and kept for the next
 * ones; one that the server closed meanwhile (a restart) is made anew. check() reads the TLS
 * files (hubnetfiles.h), looks at a socket's path, then asks the server whether this user
 * may use the hub, whose answer authorizeUser() then hands on without asking again. A hub
 * that cannot be reached (refused, no such socket, name not resolved, connect timeout, TLS
 * handshake failure, no answer at all) is kUnreachable; outside check() it is told once, in
 * one line on standard error (check() only returns why). An answer cut short
 * (the connection lost before its trailer said it was whole) is kHubFailure, with nothing of
 * it kept.
 */
#ifndef PLATFORM_HUB_CLIENT_HUBNETCLIENT_H
#define PLATFORM_HUB_CLIENT_HUBNETCLIENT_H

#include "platform/hub/client/hubclient.h"
#include "platform/hub/client/hubnetsettings.h"

#include <string>

namespace hub
{

class NetClient : public Client
{
public:
    /* `tellUnreachable`: whether a hub that cannot be reached is told on standard error. */
    NetClient(std::string location, NetSettings settings, bool tellUnreachable = true);
    ~NetClient() override;
    NetClient(const NetClient &) = delete;
    NetClient &operator=(const NetClient &) = delete;

    const std::string &location() const override { return location_; }
    hx::Status check() override;
    hx::Status query(std::string_view queryText, ByteBuffer &answer) override;
    hx::Status streamQuery(std::string_view queryText, AnswerChunks &chunks) override;
    /* Ok when the server says this connection's user is authorised, and also when the hub
     * cannot be reached or cannot tell: then the first request reports why. kNotAuthorized
     * only on the server's refusal, naming the user (or the client certificate's name) and
     * the hub. The first call after check() hands on check()'s answer. */
    hx::Status authorizeUser() override;
    bool unanswered() const override { return unanswered_; }

private:
    /* POSTs `body` to `path`; the answer's body goes to `answer` as it comes (200) or is the
     * message. The status is the request's as the client interface says. */
    hx::Status post(const char *path, std::string_view body, AnswerChunks &answer);
    hx::Status unreachable(const std::string &why);
    /* The authorisation request, answered as authorizeUser() says. */
    hx::Status askAuthorization();
    /* The refusal `message` of the server (which names the user its transport told it: the
     * peer's user, or the client certificate's common name), said for the user. */
    std::string refusedWho(const std::string &message) const;

    std::string location_;
    std::string shown_; /* the location as messages show it: its password masked */
    NetSettings settings_;
    std::string unixSocket_; /* unix:PATH: the path; empty for https:// */
    std::string base_;       /* the URL the paths are added to */
    void *curl_ = nullptr;   /* the easy handle, kept for its connection */
    void *headers_ = nullptr;
    bool toldUnreachable_ = false;
    bool checking_ = false;          /* in check(): a hub not reached is returned, not told */
    bool authorizationKept_ = false; /* check() asked: authorizeUser() hands on its answer */
    hx::Status authorization_;       /* that answer */
    bool unanswered_ = false;        /* the last request was not connected, or answered 503 */
};

} // namespace hub

#endif
