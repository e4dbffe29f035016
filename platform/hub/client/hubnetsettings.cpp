/*
 * Turns the program's text settings into NetSettings: the file paths are copied unopened, and the
 * timeouts go through parseNetTimeout, which serves for the defaults as well as the given text.
 */
#include "platform/hub/client/hubnetsettings.h"

#include "platform/settings/settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace hub
{

namespace
{

/* The timeout `text` of the setting `id` (empty: not given) into `value`, its default first. */
void readTimeout(settings::Id id, const std::string &text, std::chrono::milliseconds &value)
{
    const settings::Setting &row = settings::setting(id);
    // The default goes in first because a failed parse leaves `value` alone, so the message below
    // can show it.
    parseNetTimeout(row.defaultShown, value);
    if (text.empty())
        return;
    if (!parseNetTimeout(text.c_str(), value))
        std::fprintf(stderr, "hub: %s '%s' is not a number of seconds; using %g\n", row.variable,
                     text.c_str(), static_cast<double>(value.count()) / 1000);
}

} // namespace

bool parseNetTimeout(const char *text, std::chrono::milliseconds &value)
{
    if (text == nullptr)
        return false;
    char *end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text, &end);
    // Refuses trailing text such as "5s". Written as !(seconds > 0) so that NaN, which fails every
    // comparison, is refused too.
    if (errno != 0 || end == text || *end != '\0' || !(seconds > 0) || seconds > 86400)
        return false;
    // Rounded to whole milliseconds but at least 1: 2.5 gives 2500, while 0.0004 would round to 0
    // and gives 1.
    value = std::chrono::milliseconds(std::max(1LL, std::llround(seconds * 1000)));
    return true;
}

NetSettings netSettings(const ClientSettings &given)
{
    NetSettings settings;
    settings.certificate = given.certificate;
    settings.key = given.key;
    settings.ca = given.ca;
    readTimeout(settings::Id::kHubConnectTimeout, given.connectTimeout, settings.connectTimeout);
    readTimeout(settings::Id::kHubTimeout, given.requestTimeout, settings.requestTimeout);
    return settings;
}

} // namespace hub
