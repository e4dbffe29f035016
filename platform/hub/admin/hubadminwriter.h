/*
 * What the administration's operations share: the writer of a hub's location, and messages
 * put in context.
 */
#ifndef PLATFORM_HUB_ADMIN_HUBADMINWRITER_H
#define PLATFORM_HUB_ADMIN_HUBADMINWRITER_H

#include "platform/hub/storage/hubstorage.h"

#include <memory>
#include <string>

namespace hub::admin
{

/* The writer of the hub at `location`, through the engine that serves it; `create` makes a
 * missing hub. Without `create`, a failure to open says how a hub is made. */
hx::Status openWriter(const std::string &location, bool create, std::unique_ptr<HubWriter> &writer);

/* The failure to open the hub at `location` (kUnreachable, `status` the engine's): the
 * system's reason for a hub file it cannot read ("Permission denied"), and how a hub is made
 * when there is none. */
hx::Status cannotOpen(const Engine *engine, const std::string &location, const hx::Status &status);

/* `status` with `context` put before its message; an ok status as it is. */
hx::Status within(const std::string &context, const hx::Status &status);

} // namespace hub::admin

#endif
