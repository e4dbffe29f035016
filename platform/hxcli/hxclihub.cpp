/*
 * Picks the hub's location from the command line or the environment, and masks the passwords of
 * both in messages.
 */
#include "platform/hxcli/hxclihub.h"

#include "platform/hub/core/hublocation.h"

#include <cstdlib>

namespace hx
{

Status givenHubLocation(const CliOptions &options, std::string &location)
{
    location.clear();
    const char *fromEnvironment = std::getenv("HX_HUB");
    // An empty --hub counts as not given, so HX_HUB still applies.
    const bool fromOption = !options.hub.empty();
    const std::string given = fromOption                   ? options.hub
                              : fromEnvironment != nullptr ? fromEnvironment
                                                           : std::string();
    // Refused before it is stored, so `location` stays empty on failure.
    if (hub::isKeywordConnectionString(given))
        return Status::failure((fromOption ? "--hub: " : "HX_HUB: ") +
                               std::string(hub::kKeywordLocationRefusal));
    location = given;
    return Status();
}

std::string withoutPasswords(std::string text, int argc, const char *const *argv)
{
    text = hub::hideCommandLinePasswords(std::move(text), argc, argv);
    // HX_HUB is masked even when --hub overrides it.
    if (const char *fromEnvironment = std::getenv("HX_HUB"); fromEnvironment != nullptr)
        text = hub::hidePasswords(std::move(text), fromEnvironment);
    return text;
}

} // namespace hx
