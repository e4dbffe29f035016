/*
 * How makeClient reaches the network client in libhxhubnet.so, which it loads with dlopen
 * on first use: one C entry that makes a client for a served hub's location.
 */
#ifndef PLATFORM_HUB_CLIENT_HUBNETENTRY_H
#define PLATFORM_HUB_CLIENT_HUBNETENTRY_H

#include "platform/hub/client/hubclient.h"

#define HUB_NET_LIBRARY "libhxhubnet.so"
#define HUB_NET_ENTRY "hubNetMakeClient"
#define HUB_NET_MEMBER_ENTRY "hubNetMakeMemberClient"

/* A new client for `location` (unix:PATH or https://...), the caller its owner; null only
 * when memory ran out. Never throws. */
extern "C" typedef hub::Client *HubNetMakeClient(const char *location);

/* The same for one server of a list (hubfleetclient.h): a client that does not tell on
 * standard error that its server cannot be reached, which the list's client tells. */
extern "C" typedef hub::Client *HubNetMakeMemberClient(const char *location);

#endif
