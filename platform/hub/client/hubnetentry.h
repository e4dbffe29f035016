/*
 * How makeClient reaches the network client in libhxhubnet.so, which it loads with dlopen
 * on first use: one C entry that makes a client for a served hub's location with the
 * settings the program handed makeClient. Both sides are built together, from this header.
 */
#ifndef PLATFORM_HUB_CLIENT_HUBNETENTRY_H
#define PLATFORM_HUB_CLIENT_HUBNETENTRY_H

#include "platform/hub/client/hubclient.h"
#include "platform/hub/client/hubclientsettings.h"

#define HUB_NET_LIBRARY "libhxhubnet.so"
#define HUB_NET_ENTRY "hubNetMakeClient"
#define HUB_NET_MEMBER_ENTRY "hubNetMakeMemberClient"

/* A new client for `location` (unix:PATH or https://...) with `settings` (read as
 * hubnetsettings.h says, when it is made), the caller its owner; null only when memory ran
 * out. Never throws. */
extern "C" typedef hub::Client *HubNetMakeClient(const char *location,
                                                 const hub::ClientSettings *settings);

/* The same for one server of a list (hubfleetclient.h): a client that does not tell on
 * standard error that its server cannot be reached, which the list's client tells. */
extern "C" typedef hub::Client *HubNetMakeMemberClient(const char *location,
                                                       const hub::ClientSettings *settings);

#endif
