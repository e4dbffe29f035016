/*
 * The host's per-command state, shared by its services.
 *
 * hxcli fills it before it calls the command's entry; the services read it. The responses
 * that issueSoapRequest hands out are kept here so they live until the command ends.
 */
#ifndef PLATFORM_HOST_HXSESSION_H
#define PLATFORM_HOST_HXSESSION_H

#include <deque>
#include <string>

namespace hx {

enum class OutputFormat { Table, Csv, Json };

struct Session {
    std::string hubPath;     /* the hub file that requests run against */
    std::string resourceDir; /* where the resource and message files are read from */
    OutputFormat output = OutputFormat::Table;

    /* Answers handed out to the command; pointers into them stay valid (deque). */
    std::deque<std::string> responses;
};

/* The one session of this process. */
Session &session();

} // namespace hx

#endif /* PLATFORM_HOST_HXSESSION_H */
