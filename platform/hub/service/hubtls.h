/*
 * The TLS side of the service: the server's context (its certificate and key, the client CA,
 * TLS 1.2 or later with the suites below, a client certificate required) and the user a
 * verified client certificate names.
 *
 * The suites are those of Mozilla's "intermediate" profile without its finite-field
 * Diffie-Hellman ones: under TLS 1.2 only ECDHE key exchange with AEAD ciphers (AES-GCM,
 * ChaCha20-Poly1305), no CBC; under TLS 1.3 its three suites. Each list is a setting.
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

/* The TLS 1.2 cipher list (OpenSSL's cipher-list syntax) and the TLS 1.3 suites by default. */
constexpr char kDefaultTls12Ciphers[] =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr char kDefaultTls13Suites[] =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

struct TlsFiles {
    std::string certificate; /* PEM, the server's certificate chain */
    std::string key;         /* PEM, its private key */
    std::string clientCa;    /* PEM, the CA certificates that client certificates chain to */
    std::string ciphers = kDefaultTls12Ciphers;     /* TLS 1.2 */
    std::string ciphersuites = kDefaultTls13Suites; /* TLS 1.3 */
};

/* A server context for `files`; the caller frees it with SSL_CTX_free. A failure names the
 * file or the setting that cannot be used, and why, in one line; its code is hxhubd's exit
 * code for it (platform/cmdline/cmdexit.h): kExitNoInput for a file missing or unreadable,
 * kExitConfig for one there but unusable (empty, not PEM, a key not the certificate's or encrypted,
 * a CA file without a CA certificate) and for suites OpenSSL does not offer. */
hx::Status makeServerContext(const TlsFiles &files, SSL_CTX *&context);

/* The user `certificate` names (above); a failure saying why when it names none. */
hx::Status certificateUser(X509 *certificate, std::string &user);

} // namespace hub

#endif
