/*
 * The settings of the client of a served hub, read from what the program hands makeClient
 * (hubclientsettings.h; settings.h names each setting and its default):
 *
 *   HX_TLS_CERT, HX_TLS_KEY   the client certificate and its key (PEM) for https:// hubs
 *   HX_TLS_CA                 the CA certificates the server's must chain to (PEM); empty:
 *                             the system's trust store
 *   HX_HUB_CONNECT_TIMEOUT    seconds to connect, TLS handshake included (default 10)
 *   HX_HUB_TIMEOUT            seconds for one whole request, answer included (default 300:
 *                             a listing of 10^6 systems takes a few seconds)
 *
 * A timeout that is not a positive number of seconds is named in one line on standard
 * error and its default is used.
 */
#ifndef PLATFORM_HUB_CLIENT_HUBNETSETTINGS_H
#define PLATFORM_HUB_CLIENT_HUBNETSETTINGS_H

#include "platform/hub/client/hubclientsettings.h"

#include <chrono>
#include <string>

namespace hub
{

struct NetSettings {
    std::string certificate;
    std::string key;
    std::string ca;
    /* netSettings gives each its default of settings.h when it is not given */
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds requestTimeout{0};
};

/* The settings `given` holds; a timeout not given is its default, one not a number of
 * seconds is told (above) and is its default. */
NetSettings netSettings(const ClientSettings &given);

/* A timeout's text (null: unset) as milliseconds; false, leaving `value`, when it is not a
 * positive number of seconds up to a day. */
bool parseNetTimeout(const char *text, std::chrono::milliseconds &value);

} // namespace hub

#endif
