/*
 * The client of a served hub (hxhubd, docs/hub-service.md), over libcurl: `unix:PATH` for
 * its Unix socket, `https://HOST:PORT` for its TLS listener (the server's certificate must
 * match HOST). Built into libhxhubnet.so, which makeClient loads on first use of such a
 * location (hubnetentry.h), so that a hub file's listing never loads libcurl.
 *
 * The connection is made on the first request and kept for the next ones; one that the
 * server closed meanwhile (a restart) is made anew. check() asks nothing of the server: the
 * first request tells whether the hub can be reached. A hub that cannot be reached (refused,
 * no such socket, name not resolved, connect timeout, TLS handshake failure, no answer at
 * all) is kUnreachable, and is told once, in one line on standard error. An answer cut short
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
    hx::Status check() override { return hx::Status(); }
    hx::Status query(std::string_view queryText, ByteBuffer &answer) override;
    hx::Status streamQuery(std::string_view queryText, AnswerChunks &chunks) override;
    /* Ok when the server says this connection's user is authorised, and also when the hub
     * cannot be reached or cannot tell: then the first request reports why. kNotAuthorized
     * only on the server's refusal. */
    hx::Status authorizeUser() override;
    bool unanswered() const override { return unanswered_; }

private:
    /* POSTs `body` to `path`; the answer's body goes to `answer` as it comes (200) or is the
     * message. The status is the request's as the client interface says. */
    hx::Status post(const char *path, std::string_view body, AnswerChunks &answer);
    hx::Status unreachable(const std::string &why);

    std::string location_;
    std::string shown_; /* the location as messages show it: its password masked */
    NetSettings settings_;
    std::string unixSocket_; /* unix:PATH: the path; empty for https:// */
    std::string base_;       /* the URL the paths are added to */
    void *curl_ = nullptr;   /* the easy handle, kept for its connection */
    void *headers_ = nullptr;
    bool toldUnreachable_ = false;
    bool unanswered_ = false; /* the last request was not connected, or answered 503 */
};

} // namespace hub

#endif
