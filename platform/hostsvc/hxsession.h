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
#include "platform/hub/client/hubclientsettings.h"
#include "platform/hub/core/hubbuffers.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hub
{
class AnswerCells;
class Client;
} // namespace hub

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
    bool headings = true;                  /* false: table and CSV leave out the heading line */
    bool csvCrlf = false;                  /* CSV lines end with CRLF (RFC 4180), else LF */
    /* The settings the hub's client is made with (hubclientsettings.h), as the program read
     * them; unset: the environment's, read when the client is made. */
    std::optional<hub::ClientSettings> clientSettings;
    /* The hub's refusal of this user ("user [NAME] is not authorised on hub [HUB]"), once
     * the authorisation check was refused; empty before, or when it was not. */
    std::string authorizationRefusal;
    long listingsWritten = 0; /* listings written to standard output */
    int outputError = 0;      /* errno of the first failed write of a listing; 0: none failed */

    /* Answers handed out to the command (hubanswer.h), each whole and followed by a NUL, none
     * with a NUL inside; they do not move (deque) and live until the command ends. */
    std::deque<hub::ByteBuffer> responses;

    /* Keeps `answer` as a response and returns the text to hand out; `cells`, when not null,
     * are its cells, read as it came, for the first parse of it to take. Throws
     * std::bad_alloc. */
    const char *keepResponse(hub::ByteBuffer answer,
                             std::unique_ptr<hub::AnswerCells> cells = nullptr);

    /* The text of `response`: of one that keepResponse handed out, the whole answer (its
     * length is known); of any other, the text up to its NUL. */
    std::string_view responseText(const char *response) const;

    /* The cells of a response that keepResponse kept with them, until they are taken; null
     * for any other and after. */
    std::unique_ptr<hub::AnswerCells> *pendingCells(const char *response);

    /* Set when the host ran out of memory serving the command (a request, or the parse of an
     * answer): what the command then reports (a nothing-found message, a failed request) is
     * not what the hub holds, and the command should end as out of memory. */
    bool outOfMemory = false;
    /* Whether an allocation failed for want of memory since the command began, as the
     * process's allocator tells (platform/hostsvc/hxallocator.h); false when it cannot tell.
     * outOfMemory follows when a service then fails for want of memory. */
    HXHOST_API bool allocationFailed() const;

    /* The client of the hub that hubPath names, with clientSettings: made on first use, and
     * made anew when hubPath has named another hub since, so that it follows hubPath. The
     * client opens the hub when it is first asked something and keeps it open. */
    HXHOST_API hub::Client &hubClient();

    /* Ends the command: releases the responses and closes the hub. */
    HXHOST_API void end();

private:
    std::unique_ptr<hub::Client> hubClient_;
    std::unordered_map<const char *, std::size_t> responseSizes_;
    std::unordered_map<const char *, std::unique_ptr<hub::AnswerCells>> pendingCells_;
};

/* The one session of this process. */
HXHOST_API Session &session();

/* Records in the session that the host ran out of memory `what` (a phrase such as "while the
 * hub answered a request"), and says so on standard error, once per command. */
void noteOutOfMemory(const char *what) noexcept;

} // namespace hx

#endif /* PLATFORM_HOSTSVC_HXSESSION_H */
