/*
 * The host's per-command state, shared by its services.
 *
 * hxcli fills it before it calls the command's entry; the services read it. The responses
 * that issueSoapRequest hands out are kept here so they live until the command ends, and so
 * is the command's one client of its hub, which holds the hub's connection.
 */
#ifndef PLATFORM_HOSTSVC_HXSESSION_H
#define PLATFORM_HOSTSVC_HXSESSION_H

#include "platform/hub/core/hubbuffers.h"

#include <deque>
#include <memory>
#include <string>

namespace hub {
class Client;
}

namespace hx {

enum class OutputFormat { Table, Csv, Json };

struct Session {
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    std::string hubPath;     /* the hub location that requests run against */
    std::string resourceDir; /* where the resource and message files are read from */
    OutputFormat output = OutputFormat::Table;

    /* Answers handed out to the command, each a text; they do not move (deque). */
    std::deque<hub::ByteBuffer> responses;

    /* The client of the hub that hubPath names: made on first use, and made anew when hubPath
     * has named another hub since, so that it follows hubPath. The client opens the hub when
     * it is first asked something and keeps it open. */
    hub::Client &hubClient();

    /* Ends the command: releases the responses and closes the hub. */
    void end();

private:
    std::unique_ptr<hub::Client> hubClient_;
};

/* The one session of this process. */
Session &session();

} // namespace hx

#endif /* PLATFORM_HOSTSVC_HXSESSION_H */
