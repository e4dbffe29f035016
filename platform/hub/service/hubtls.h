/*
 * The TLS side of the service: the server's context (its certificate and key, the client CA,
 * TLS 1.2 or later, a client certificate required) and the user a verified client
 * certificate names.
 *
 * The user is the certificate subject's common name (CN): exactly one, of printable
 * characters, as the client's administrator issues it for a login name. The certificate has
 * been verified against the client CA by then (chain, dates, purpose).
 */
#ifndef PLATFORM_HUB_SERVICE_HUBTLS_H
#define PLATFORM_HUB_SERVICE_HUBTLS_H

#include "platform/base/hxstatus.h"

#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct x509_st X509;

namespace hub
{

struct TlsFiles {
    std::string certificate; /* PEM, the server's certificate chain */
    std::string key;         /* PEM, its private key */
    std::string clientCa;    /* PEM, the CA certificates that client certificates chain to */
};

/* A server context for `files`; the caller frees it with SSL_CTX_free. */
hx::Status makeServerContext(const TlsFiles &files, SSL_CTX *&context);

/* The user `certificate` names (above); a failure saying why when it names none. */
hx::Status certificateUser(X509 *certificate, std::string &user);

} // namespace hub

#endif
