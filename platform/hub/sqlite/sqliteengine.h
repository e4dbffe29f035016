/*
 * The SQLite storage engine: a hub is one SQLite file, named by a plain path.
 */
#ifndef PLATFORM_HUB_SQLITE_SQLITEENGINE_H
#define PLATFORM_HUB_SQLITE_SQLITEENGINE_H

#include "platform/hub/storage/hubstorage.h"

namespace hub::sqlite
{

/* The engine, registered as "sqlite" (HUB_ENGINES). */
const Engine &engine();

/* How many times this process opened a hub file for reading, failed attempts included. */
unsigned long openCount();

} // namespace hub::sqlite

#endif
