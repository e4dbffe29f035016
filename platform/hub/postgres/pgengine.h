/*
 * The PostgreSQL storage engine: a hub is a PostgreSQL database holding the hub's tables,
 * named by a libpq connection URI (postgresql://USER@HOST:PORT/DB or postgres://...).
 * libpq is loaded when such a location is first opened (pglibpq.h).
 */
#ifndef PLATFORM_HUB_POSTGRES_PGENGINE_H
#define PLATFORM_HUB_POSTGRES_PGENGINE_H

#include "platform/hub/storage/hubstorage.h"

namespace hub::postgres
{

/* The engine, registered as "postgres" (HUB_ENGINES). */
const Engine &engine();

} // namespace hub::postgres

#endif
