/*
 * The request that carries one query text to the hub (docs/wire-format.md):
 *
 *   "HXQ2"  query length (varint)  query bytes
 *
 * HXQ2 asks for the answer of format HXA2 (hubanswer.h); a request of the binary answers'
 * time, HXQ1, is refused as malformed, in words that name both versions.
 * The request carries the query text's bytes exactly, nothing before or after them. The
 * text is the host's query as a command composed it, in which values are written as XML
 * character data (hubquery.h): the hub decodes the references in it (&lt; &gt; &amp; &apos;
 * &quot; and numeric ones such as &#60; or &#x3C;), and every other byte stands for itself,
 * a carriage return, a control character or a byte that is not UTF-8 included. A raw '<', an
 * '&' that begins no such reference, and a reference to U+0000, to a surrogate or past
 * U+10FFFF make the request malformed.
 */
#ifndef PLATFORM_HUB_REQUEST_HUBREQUEST_H
#define PLATFORM_HUB_REQUEST_HUBREQUEST_H

#include "platform/hub/core/hubstatus.h"

#include <string>
#include <string_view>

namespace hub
{

/* The request for `queryText`. Throws std::bad_alloc when memory runs out. */
std::string buildRequest(std::string_view queryText);

/* Reads a request: ok with the decoded query text, or kMalformedRequest saying why (then
 * `queryText` is empty); kNoMemory when memory runs out. */
hx::Status readRequest(std::string_view request, std::string &queryText);

/* Decodes the references of a query text (above) into `decoded`; false, with the reason in
 * `why`, when the text holds a raw '<' or a reference that is not one. */
bool decodeQueryText(std::string_view text, std::string &decoded, std::string &why);

} // namespace hub

#endif
