/*
 * The settings of the client of a served hub, from the environment:
 *
 *   HX_TLS_CERT, HX_TLS_KEY   the client certificate and its key (PEM) for https:// hubs
 *   HX_TLS_CA                 the CA certificates the server's must chain to (PEM); unset:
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

#include <chrono>
#include <string>

namespace hub
{

struct NetSettings {
    std::string certificate;
    std::string key;
    std::string ca;
    std::chrono::milliseconds connectTimeout{10 * 1000};
    std::chrono::milliseconds requestTimeout{300 * 1000};
};

/* The settings from the environment, read anew on each call. */
NetSettings netSettingsFromEnvironment();

/* A timeout's text (null: unset) as milliseconds; false, leaving `value`, when it is not a
 * positive number of seconds up to a day. */
bool parseNetTimeout(const char *text, std::chrono::milliseconds &value);

} // namespace hub

#endif
