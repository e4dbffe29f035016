/*
 * libpq, loaded when the first PostgreSQL hub is opened rather than linked: a program that
 * only ever reads hub files never maps libpq and the two dozen libraries it needs (TLS,
 * Kerberos, LDAP), so its start-up stays as it was.
 *
 * Every call of the engine goes through the table below, whose members have the types of
 * libpq-fe.h's own declarations, so a mismatch is a compile error.
 */
#ifndef PLATFORM_HUB_POSTGRES_PGLIBPQ_H
#define PLATFORM_HUB_POSTGRES_PGLIBPQ_H

#include "platform/base/hxstatus.h"

#include <libpq-fe.h>

namespace hub::postgres
{

#define HUB_LIBPQ_FUNCTIONS(F)                                                                     \
    F(PQconnectdbParams)                                                                           \
    F(PQstatus)                                                                                    \
    F(PQerrorMessage)                                                                              \
    F(PQfinish)                                                                                    \
    F(PQsetNoticeProcessor)                                                                        \
    F(PQexec)                                                                                      \
    F(PQexecParams)                                                                                \
    F(PQprepare)                                                                                   \
    F(PQsendQuery)                                                                                 \
    F(PQsendQueryPrepared)                                                                         \
    F(PQsetSingleRowMode)                                                                          \
    F(PQgetCancel)                                                                                 \
    F(PQcancel)                                                                                    \
    F(PQfreeCancel)                                                                                \
    F(PQgetResult)                                                                                 \
    F(PQresultStatus)                                                                              \
    F(PQresultErrorField)                                                                          \
    F(PQresultErrorMessage)                                                                        \
    F(PQclear)                                                                                     \
    F(PQntuples)                                                                                   \
    F(PQnfields)                                                                                   \
    F(PQfname)                                                                                     \
    F(PQftype)                                                                                     \
    F(PQgetvalue)                                                                                  \
    F(PQgetlength)                                                                                 \
    F(PQcmdTuples)                                                                                 \
    F(PQputCopyData)                                                                               \
    F(PQputCopyEnd)                                                                                \
    F(PQgetCopyData)                                                                               \
    F(PQfreemem)                                                                                   \
    F(PQconninfoParse)                                                                             \
    F(PQconninfoFree)

/* The libpq functions the engine calls. */
struct LibPq {
#define HUB_LIBPQ_MEMBER(name) decltype(&::name) name;
    HUB_LIBPQ_FUNCTIONS(HUB_LIBPQ_MEMBER)
#undef HUB_LIBPQ_MEMBER
};

/* libpq, loaded on the first call and kept for the life of the process. kUnreachable, with
 * the loader's reason, when it cannot be loaded (the package libpq5 is missing). */
hx::Status loadLibPq(const LibPq *&api);

} // namespace hub::postgres

#endif
