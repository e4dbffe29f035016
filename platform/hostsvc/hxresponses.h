/*
 * The responses that issueSoapRequest hands out, and how the answer parsers read them.
 *
 * A response is the hub's whole answer, a text. The parsers read the text they are given, a
 * copy of a response as well as the response itself, and give the same rows and values every
 * time: nothing is asked of the hub again. The first parse of a large answer into its number
 * of columns takes the cells read from it as it came (hxanswerintake.h), which are what the
 * parse of its text gives.
 */
#ifndef PLATFORM_HOSTSVC_HXRESPONSES_H
#define PLATFORM_HOSTSVC_HXRESPONSES_H

#include "platform/base/hxstatus.h"
#include "platform/hostsvc/hxanswerintake.h"
#include "platform/hostsvc/hxsession.h"

namespace hx
{

/* Keeps the answer that `intake` took as a response of `session`, and returns the text to
 * hand out. Throws std::bad_alloc. */
const char *keepAnswer(Session &session, AnswerIntake &intake);

/* hub::parseAnswerIntoArray of `response` (null: a text of no data). Throws std::bad_alloc. */
hx::Status parseResponseIntoArray(const char *response, int columns, int *rows, char ***values);

/* hub::parseChildValue of `response` (null: a text of no data). Throws std::bad_alloc. */
hx::Status parseResponseChildValue(const char *response, const char *element, const char *child,
                                   char **value);

} // namespace hx

#endif
