/*
 * Hub locations: a plain file path ("hub.db", even "file:x", which is a file of that name) or
 * a URL whose scheme names the storage engine ("postgresql://host/db"), and how one is shown:
 * every message, trace line and log line of every program shows a location through
 * displayLocation, or a text that may quote one through hidePasswords.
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

/* Whether `location` is a libpq connection string of keyword=value settings ("host=db
 * dbname=hub"), a form no program takes: a text with no URL scheme in which a word (at its
 * start or after white space) is a libpq keyword (host, dbname, user, password, port, sslmode,
 * service ...), in any letter case, followed by '=' (white space may stand between). */
bool isKeywordConnectionString(std::string_view location);

/* Why every program refuses a location of that form: it quotes nothing of the location, which
 * may hold a password, and names the URI form that the programs take. */
extern const char kKeywordLocationRefusal[];

/* `location` fit to be shown in a message, a trace line or a log line: the password of a URL
 * (what follows "user:" before the '@'), the value of each query parameter whose name ends
 * in "password", and in a keyword=value connection string the value of each keyword that
 * ends in "password" (quoted or not) are replaced by "***". A plain path is shown as it
 * is. */
std::string displayLocation(std::string_view location);

/* `text` (a reason given for `location`) with the location shown as displayLocation shows
 * it, and each of its passwords, as written, %-decoded and unquoted, replaced by "***": some
 * parsers quote a piece of the location they refuse. */
std::string hidePasswords(std::string text, std::string_view location);

/* `text`, a message that may quote words of the command line `argv` (argc words), with the
 * passwords of each word hidden as hidePasswords hides them, also of the value of a word
 * "--name=VALUE": a location typed in the wrong place (an unknown option, an operand taken
 * for another) is quoted as the word it is. */
std::string hideCommandLinePasswords(std::string text, int argc, const char *const *argv);

} // namespace hub

#endif
