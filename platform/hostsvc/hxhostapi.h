/*
 * HXHOST_API marks the C++ functions of libhxhost.so that hxcli calls. The library is built
 * with hidden visibility, so a function without the mark cannot be reached from outside it;
 * a marked one is exported when libhxhost.map names it too (the one list of exports).
 */
#ifndef PLATFORM_HOSTSVC_HXHOSTAPI_H
#define PLATFORM_HOSTSVC_HXHOSTAPI_H

#define HXHOST_API __attribute__((visibility("default")))

#endif /* PLATFORM_HOSTSVC_HXHOSTAPI_H */
