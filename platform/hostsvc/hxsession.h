/*
 * The host's per-command state, shared by its services.
 *
 * hxcli fills it before it calls the command's entry; the services read it. The responses
 * that issueSoapRequest hands out are kept here so they live until the command ends, and so
 * is the command's one client of its hub, which holds the hub's connection.
 */
#ifndef PLATFORM_HOSTSVC_HXSESSION_H
#define PLATFORM_HOSTSVC_HXSESSION_H

#include "platform/hostsvc/hxhostapi.h"
#include "platform/hub/core/hubbuffers.h"

#include <deque>
#include <memory>
#include <string>

namespace hub
{
class Client;
}

namespace hx
{

struct ListingFormat;

struct Session {
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    std::string hubPath;                   /* the hub location that requests run against */
    std::string resourceDir;               /* where the resource and message files are read from */
    const ListingFormat *output = nullptr; /* how listings are written; null: the default */

    /* Answers handed out to the command, each a text; they do not move (deque). */
    std::deque<hub::ByteBuffer> responses;

    /* The client of the hub that hubPath names: made on first use, and made anew when hubPath
     * has named another hub since, so that it follows hubPath. The client opens the hub when
     * it is first asked something and keeps it open. */
    HXHOST_API hub::Client &hubClient();

    /* Ends the command: releases the responses and closes the hub. */
    HXHOST_API void end();

private:
    std::unique_ptr<hub::Client> hubClient_;
};

/* The one session of this process. */
HXHOST_API Session &session();

} // namespace hx

#endif /* PLATFORM_HOSTSVC_HXSESSION_H */
