/*
 * Hub locations: a plain file path ("hub.db", even "file:x", which is a file of that name) or
 * a URL whose scheme names the storage engine ("postgresql://host/db"), and how one is shown.
 */
#ifndef PLATFORM_HUB_CORE_HUBLOCATION_H
#define PLATFORM_HUB_CORE_HUBLOCATION_H

#include <string>
#include <string_view>

namespace hub
{

/* The scheme of `location` in lower case: what comes before "://" when that is a scheme (a
 * letter, then letters, digits, '+', '-' or '.'); "" for a plain path. */
std::string locationScheme(std::string_view location);

/* `location` fit to be shown in a message, a trace line or a log line: the password of a URL
 * (what follows "user:" before the '@') and the value of each query parameter whose name
 * ends in "password" are replaced by "***". A plain path is shown as it is. */
std::string displayLocation(std::string_view location);

/* `text` (a reason given for `location`) with the location shown as displayLocation shows
 * it, and each of its passwords, as written and %-decoded, replaced by "***": some parsers
 * quote a piece of the location they refuse. */
std::string hidePasswords(std::string text, std::string_view location);

} // namespace hub

#endif
