/*
 * The responses that issueSoapRequest hands out, and how the answer parsers read them.
 *
 * An answer kept whole (hxanswerintake.h) is parsed from its bytes, as is any other text up
 * to its NUL. A large answer was read into its cells as it came: the first parse into its
 * number of columns takes those cells; a later parse, or a child value of it, runs its query
 * again.
 */
#ifndef PLATFORM_HOSTSVC_HXRESPONSES_H
#define PLATFORM_HOSTSVC_HXRESPONSES_H

#include "platform/base/hxstatus.h"
#include "platform/hostsvc/hxanswerintake.h"
#include "platform/hostsvc/hxsession.h"

namespace hx
{

/* Keeps the answer that `intake` took for `query` as a response of `session`, and returns the
 * text to hand out. Throws std::bad_alloc. */
const char *keepAnswer(Session &session, const char *query, AnswerIntake &intake);

/* hub::parseAnswerIntoArray of `response` (null: a text of no data). Throws std::bad_alloc. */
hx::Status parseResponseIntoArray(const char *response, int columns, int *rows, char ***values);

/* hub::parseChildValue of `response` (null: a text of no data). Throws std::bad_alloc. */
hx::Status parseResponseChildValue(const char *response, const char *element, const char *child,
                                   char **value);

} // namespace hx

#endif
