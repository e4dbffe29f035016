/*
 * Lays environment values over the defaults of a fresh NetSettings. Each timeout is parsed in
 * place, so text that fails to parse is reported and the default stays.
 */
#include "platform/hub/client/hubnetsettings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace hub
{

namespace
{

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

void readTimeout(const char *name, std::chrono::milliseconds &value)
{
    const char *text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return;
    if (!parseNetTimeout(text, value))
        std::fprintf(stderr, "hub: %s '%s' is not a number of seconds; using %g\n", name, text,
                     static_cast<double>(value.count()) / 1000);
}

} // namespace

bool parseNetTimeout(const char *text, std::chrono::milliseconds &value)
{
    if (text == nullptr)
        return false;
    char *end = nullptr;
    // strtod sets errno on a range error but never clears it, so a stale value would reject good
    // text.
    errno = 0;
    const double seconds = std::strtod(text, &end);
    // Written as a negation so that NaN fails too; infinity fails the upper bound.
    if (errno != 0 || end == text || *end != '\0' || !(seconds > 0) || seconds > 86400)
        return false;
    // 2.5 gives 2500, while 0.0004 would round to 0 and is raised to 1.
    value = std::chrono::milliseconds(std::max(1LL, std::llround(seconds * 1000)));
    return true;
}

NetSettings netSettingsFromEnvironment()
{
    NetSettings settings;
    settings.certificate = environment("HX_TLS_CERT");
    settings.key = environment("HX_TLS_KEY");
    settings.ca = environment("HX_TLS_CA");
    readTimeout("HX_HUB_CONNECT_TIMEOUT", settings.connectTimeout);
    readTimeout("HX_HUB_TIMEOUT", settings.requestTimeout);
    return settings;
}

} // namespace hub
