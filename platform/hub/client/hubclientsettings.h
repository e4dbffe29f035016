/*
 * The settings of the client of a served hub as a program hands them to makeClient: each the
 * text given (an option's value, the environment variable's, the default; settings.h), empty
 * when there is none. The network client reads them when it is made (hubnetsettings.h): a
 * timeout that is not a number of seconds is then named in one line on standard error, by its
 * environment variable, and its default used.
 */
#ifndef PLATFORM_HUB_CLIENT_HUBCLIENTSETTINGS_H
#define PLATFORM_HUB_CLIENT_HUBCLIENTSETTINGS_H

#include <map>
#include <string>

namespace hub
{

struct ClientSettings {
    std::string certificate;    /* HX_TLS_CERT */
    std::string key;            /* HX_TLS_KEY */
    std::string ca;             /* HX_TLS_CA */
    std::string connectTimeout; /* HX_HUB_CONNECT_TIMEOUT */
    std::string requestTimeout; /* HX_HUB_TIMEOUT */
};

/* The settings, each the value `given` holds for its environment variable (options a program
 * was given, by variable) when not empty, else the variable's value in the environment now,
 * else its default. Throws std::bad_alloc. */
ClientSettings clientSettings(const std::map<std::string, std::string> &given = {});

} // namespace hub

#endif
