/*
 * The request that carries one query text to the hub.
 *
 *   <?xml version="1.0" encoding="UTF-8"?><request><query>QUERY TEXT</query></request>
 *
 * The query text is placed as it is: it is XML character data, so the references in it
 * (&lt; &amp; &#60; ...) reach the hub decoded, and a text that is not character data (a raw
 * '<', a bare '&', an unknown entity, an element or any other markup) makes the request
 * malformed. A request has no DOCTYPE, so no entity is ever declared and nothing external is
 * loaded; comments, processing instructions and CDATA sections are refused too.
 */
#ifndef PLATFORM_HUB_REQUEST_HUBREQUEST_H
#define PLATFORM_HUB_REQUEST_HUBREQUEST_H

#include "platform/hub/core/hubstatus.h"

#include <string>
#include <string_view>

namespace hub
{

/* The request for `queryText`. */
std::string buildRequest(std::string_view queryText);

/* Reads a request: ok with the decoded query text, or kMalformedRequest saying why (then
 * `queryText` is empty). */
hx::Status readRequest(std::string_view request, std::string &queryText);

} // namespace hub

#endif
