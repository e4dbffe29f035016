/*
 * Builds the server's TLS context from PEM files and reads the user name out of a client
 * certificate. Setup is a chain of OpenSSL calls that ends at the first failure: the half-built
 * context is freed and OpenSSL's queued reason goes into the returned status. The caller's pointer
 * is set only after the last step, so it stays null on failure.
 */
#include "platform/hub/service/hubtls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace hub
{

namespace
{

hx::Status tlsFailure(const std::string &what)
{
    // Takes the oldest queued error; clearing the rest keeps a later failure on this thread from
    // reporting a stale reason.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = "no reason given";
    if (code != 0)
        ERR_error_string_n(code, text, sizeof text);
    return hx::Status::failure(what + ": " + text);
}

} // namespace

hx::Status makeServerContext(const TlsFiles &files, SSL_CTX *&context)
{
    context = nullptr;
    SSL_CTX *made = SSL_CTX_new(TLS_server_method());
    if (made == nullptr)
        return tlsFailure("no TLS context");
    const auto fail = [&](const std::string &what) {
        hx::Status status = tlsFailure(what);
        SSL_CTX_free(made);
        return status;
    };
    if (SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION) != 1)
        return fail("TLS 1.2 cannot be required");
    SSL_CTX_set_options(made, SSL_OP_NO_RENEGOTIATION);
    if (SSL_CTX_use_certificate_chain_file(made, files.certificate.c_str()) != 1)
        return fail("the certificate " + files.certificate + " cannot be used");
    if (SSL_CTX_use_PrivateKey_file(made, files.key.c_str(), SSL_FILETYPE_PEM) != 1)
        return fail("the key " + files.key + " cannot be used");
    if (SSL_CTX_check_private_key(made) != 1)
        return fail("the key " + files.key + " is not the certificate's");
    if (SSL_CTX_load_verify_locations(made, files.clientCa.c_str(), nullptr) != 1)
        return fail("the client CA " + files.clientCa + " cannot be read");
    // The CA file is read a second time for its subject names, which are sent to clients as a
    // hint; verification uses the certificates loaded above.
    STACK_OF(X509_NAME) *names = SSL_load_client_CA_file(files.clientCa.c_str());
    if (names == nullptr)
        return fail("the client CA " + files.clientCa + " names no CA");
    SSL_CTX_set_client_CA_list(made, names); /* the context owns the list now */
    // Without the second flag, a client that sends no certificate would still complete the
    // handshake.
    SSL_CTX_set_verify(made, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    context = made;
    return hx::Status();
}

hx::Status certificateUser(X509 *certificate, std::string &user)
{
    user.clear();
    X509_NAME *subject = X509_get_subject_name(certificate);
    const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (at < 0)
        return hx::Status::failure("the client certificate's subject has no common name");
    // The search resumes after `at`: with common names at entries 2 and 4, the first call gives 2
    // and this one 4, so the certificate is refused.
    if (X509_NAME_get_index_by_NID(subject, NID_commonName, at) >= 0)
        return hx::Status::failure(
            "the client certificate's subject has more than one common name");
    ASN1_STRING *value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
    unsigned char *text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, value);
    if (length <= 0)
        return hx::Status::failure("the client certificate's common name is not text");
    // The explicit length keeps an embedded NUL in the name, so the loop below refuses it instead
    // of the name ending early.
    std::string name(reinterpret_cast<const char *>(text), static_cast<std::size_t>(length));
    OPENSSL_free(text);
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return hx::Status::failure("the client certificate's common name holds a control "
                                       "character");
    user = std::move(name);
    return hx::Status();
}

} // namespace hub
