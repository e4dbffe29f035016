/*
 * The host's per-command state, shared by its services.
 *
 * hxcli fills it before it calls the command's entry; the services read it. The responses
 * that issueSoapRequest hands out are kept here so they live until the command ends, and so
 * is the command's one read-only connection to its hub.
 */
#ifndef PLATFORM_HOSTSVC_HXSESSION_H
#define PLATFORM_HOSTSVC_HXSESSION_H

#include "platform/hostsvc/hxhostapi.h"

#include <deque>
#include <memory>
#include <string>

struct sqlite3;

namespace hub {
class Connection;
}

namespace hx {

struct ListingFormat;

struct Session {
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    std::string hubPath;                   /* the hub file that requests run against */
    std::string resourceDir;               /* where the resource and message files are read from */
    const ListingFormat *output = nullptr; /* how listings are written; null: the default */
    bool headings = true;                  /* false: table and CSV leave out the heading line */
    long listingsWritten = 0;              /* listings written to standard output */
    int outputError = 0; /* errno of the first failed write of a listing; 0: none failed */

    /* Answers handed out to the command; pointers into them stay valid (deque). */
    std::deque<std::string> responses;

    /* The connection to the hub, made on first use. Opening it on hubPath is left to its
     * users, so that it follows hubPath when that changes. */
    hub::Connection &hubConnection();

    /* The hub database of hubPath, read-only, opened now unless it is already open on that
     * file; nullptr with `error` (why it cannot be opened) otherwise. */
    HXHOST_API sqlite3 *hubDatabase(std::string &error);

    /* Ends the command: releases the responses and closes the hub. */
    HXHOST_API void end();

private:
    std::unique_ptr<hub::Connection> hubConnection_;
};

/* The one session of this process. */
HXHOST_API Session &session();

} // namespace hx

#endif /* PLATFORM_HOSTSVC_HXSESSION_H */
