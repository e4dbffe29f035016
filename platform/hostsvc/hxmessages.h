/*
 * Catalogued messages: texts from the host's message files with their parameters put in
 * place, shown on standard error.
 *
 * A message text names its parameters %1 to %9; %% stands for one percent sign. The
 * parameters are put in place in one pass, so a parameter that itself holds "%2" is shown
 * as it is. A placeholder without a parameter is left as written.
 *
 * Message references are the texts a command leaves for the host: a four-character key
 * (three digits and a letter), "@" and a severity letter, optionally followed by "@2@",
 * one parameter text and "@HP" at the very end: "001E@S", "006E@S@2@srvA@HP".
 */
#ifndef PLATFORM_HOSTSVC_HXMESSAGES_H
#define PLATFORM_HOSTSVC_HXMESSAGES_H

#include "platform/hostsvc/hxhostapi.h"

#include <cstdio>
#include <string>

namespace hx
{

/* The text with params[0..count-1] put in place of %1..%count. */
std::string expandMessage(const std::string &text, const char *const *params, int count);

/* The text of `key` in the message file `file` with its parameters in place, preceded by
 * "KEY: " when withKey. False, with a line that still names the key and the parameters,
 * when the file or the key is missing. */
bool composeMessage(const char *file, const char *key, const char *const *params, int count,
                    bool withKey, std::string &line);

/* Shows one message on `out`, ending the line when newline is true (a prompt leaves the
 * cursor after its text). 0, or non-zero when the message is not catalogued. */
HXHOST_API int showMessage(std::FILE *out, const char *file, const char *key,
                           const char *const *params, int count, bool withKey, bool newline);

struct MessageReference {
    std::string key;      /* "006E" */
    char severity = '\0'; /* 'S' */
    bool hasParameter = false;
    std::string parameter; /* "srvA" */
};

/* Reads a message reference. False when `text` is not one. */
HXHOST_API bool parseMessageReference(const char *text, MessageReference &ref);

} // namespace hx

#endif /* PLATFORM_HOSTSVC_HXMESSAGES_H */
