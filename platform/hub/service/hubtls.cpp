/*
 * Builds the OpenSSL context that server sessions are made from, and reads a user name out of a
 * client certificate. makeServerContext first checks that the files can be read, then sets
 * protocol, suites, certificate, key and client CA, and hands the context out once all of it has
 * worked; each failure frees what was made. certificateUser does no verification: its caller must
 * have checked the certificate's verify result.
 */
#include "platform/hub/service/hubtls.h"

#include "platform/cmdline/cmdexit.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hub
{

namespace
{

/* `what` with OpenSSL's first reason, as a failure of `code` (an exit code). */
hx::Status tlsFailure(const std::string &what, int code = cmdline::kExitConfig)
{
    // Takes the oldest entry in the thread's queue, which is why makeServerContext empties the
    // queue before it starts.
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    char text[256] = "no reason given";
    if (error != 0)
        ERR_error_string_n(error, text, sizeof text);
    return hx::Status(code, what + ": " + text);
}

/* Ok when `path` can be opened and holds a byte; else why not, with kExitNoInput when it
 * is missing or cannot be read and kExitConfig when it is empty. OpenSSL's own reasons for
 * a file it cannot open name neither the file nor the system's error. */
hx::Status readable(const std::string &what, const std::string &path)
{
    const std::string cannot = what + path + " cannot be read: ";
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return hx::Status(cmdline::kExitNoInput, cannot + std::strerror(errno));
    char byte;
    hx::Status status;
    // Opening is not proof enough: on Linux fopen with "r" succeeds on a directory, and the read
    // is what fails.
    if (std::fread(&byte, 1, 1, file) != 1)
        status = std::ferror(file)
                     ? hx::Status(cmdline::kExitNoInput, cannot + std::strerror(errno))
                     : hx::Status(cmdline::kExitConfig, cannot + "it is empty");
    std::fclose(file);
    return status;
}

/* Asked for the key's passphrase: there is none to give, so an encrypted key fails at once
 * instead of OpenSSL prompting on the terminal, and `asked` (a bool) says why it failed. */
int noPassphrase(char *, int, int, void *asked)
{
    *static_cast<bool *>(asked) = true;
    return 0;
}

} // namespace

hx::Status makeServerContext(const TlsFiles &files, SSL_CTX *&context)
{
    // Stays null on each failure, so a caller may free it whatever the outcome.
    context = nullptr;
    ERR_clear_error();
    for (const auto &[what, path] : {std::make_pair("the certificate ", &files.certificate),
                                     std::make_pair("the key ", &files.key),
                                     std::make_pair("the client CA ", &files.clientCa)})
        if (hx::Status status = readable(what, *path); !status.ok())
            return status;

    SSL_CTX *made = SSL_CTX_new(TLS_server_method());
    if (made == nullptr)
        return tlsFailure("no TLS context", cmdline::kExitSoftware);
    // The status is built before the context is freed and carries kExitConfig; failures that are
    // not the settings' fault pass kExitSoftware instead.
    const auto fail = [&](const std::string &what) {
        hx::Status status = tlsFailure(what);
        SSL_CTX_free(made);
        return status;
    };
    if (SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION) != 1) {
        hx::Status status = tlsFailure("TLS 1.2 cannot be required", cmdline::kExitSoftware);
        SSL_CTX_free(made);
        return status;
    }
    // Refuses a new handshake inside a TLS 1.2 connection, so the peer's certificate stays the one
    // first verified.
    SSL_CTX_set_options(made, SSL_OP_NO_RENEGOTIATION);
    // This list does not touch TLS 1.3, whose suites need the separate call below.
    if (SSL_CTX_set_cipher_list(made, files.ciphers.c_str()) != 1)
        return fail("the TLS 1.2 ciphers '" + files.ciphers + "' name none this OpenSSL offers");
    if (SSL_CTX_set_ciphersuites(made, files.ciphersuites.c_str()) != 1)
        return fail("the TLS 1.3 suites '" + files.ciphersuites +
                    "' are not a list of suites this OpenSSL offers");
    // Loaded before the key, so that loading the key can compare the two and report a mismatch.
    if (SSL_CTX_use_certificate_chain_file(made, files.certificate.c_str()) != 1)
        return fail("the certificate " + files.certificate + " cannot be used");
    bool passphraseAsked = false;
    SSL_CTX_set_default_passwd_cb(made, noPassphrase);
    SSL_CTX_set_default_passwd_cb_userdata(made, &passphraseAsked);
    const int keyUsed = SSL_CTX_use_PrivateKey_file(made, files.key.c_str(), SSL_FILETYPE_PEM);
    // The context outlives this function, so it must not keep a pointer to the local
    // passphraseAsked.
    SSL_CTX_set_default_passwd_cb(made, nullptr);
    SSL_CTX_set_default_passwd_cb_userdata(made, nullptr);
    if (keyUsed != 1) {
        if (passphraseAsked)
            return fail("the key " + files.key + " is encrypted, and hxhubd takes no passphrase");
        // The last entry is the one tested for a mismatch, while the message built by fail quotes
        // the first.
        const unsigned long code = ERR_peek_last_error();
        if (ERR_GET_LIB(code) == ERR_LIB_X509 && ERR_GET_REASON(code) == X509_R_KEY_VALUES_MISMATCH)
            return fail("the key " + files.key + " is not the certificate's");
        return fail("the key " + files.key + " cannot be used");
    }
    // Catches what the load lets through: an EC key beside an RSA certificate goes into a slot of
    // its own, where there is no certificate to compare it with.
    if (SSL_CTX_check_private_key(made) != 1)
        return fail("the key " + files.key + " is not the certificate's");
    // These names are only sent to clients, as a hint for choosing a certificate. Trust comes from
    // loading the same file again with SSL_CTX_load_verify_locations below.
    STACK_OF(X509_NAME) *names = SSL_load_client_CA_file(files.clientCa.c_str());
    if (names == nullptr)
        return fail("the client CA " + files.clientCa + " holds no CA certificate");
    SSL_CTX_set_client_CA_list(made, names); /* the context owns the list now */
    if (SSL_CTX_load_verify_locations(made, files.clientCa.c_str(), nullptr) != 1)
        return fail("the client CA " + files.clientCa + " cannot be used");
    // SSL_VERIFY_PEER alone would let a client without a certificate complete the handshake; the
    // second flag makes that fail.
    SSL_CTX_set_verify(made, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    ERR_clear_error();
    context = made;
    return hx::Status();
}

hx::Status certificateUser(X509 *certificate, std::string &user)
{
    // Cleared first and set last, so `user` is empty after any failure.
    user.clear();
    X509_NAME *subject = X509_get_subject_name(certificate);
    const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (at < 0)
        return hx::Status::failure("the client certificate's subject has no common name");
    // The search resumes after `at`: with the first name at index 2 it starts at 3, and a hit
    // means a second name, which would leave the user ambiguous.
    if (X509_NAME_get_index_by_NID(subject, NID_commonName, at) >= 0)
        return hx::Status::failure(
            "the client certificate's subject has more than one common name");
    ASN1_STRING *value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
    unsigned char *text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, value);
    // A negative length is a failed conversion and 0 an empty name; both are refused.
    if (length <= 0) {
        OPENSSL_free(text);
        ERR_clear_error();
        return hx::Status::failure("the client certificate's common name is not text");
    }
    // Built with its length, so a zero byte inside the name does not cut it short but reaches the
    // loop below and is refused.
    std::string name(reinterpret_cast<const char *>(text), static_cast<std::size_t>(length));
    OPENSSL_free(text);
    for (const char c : name) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // character; as unsigned it is 195.
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7f)
            return hx::Status::failure("the client certificate's common name holds a control "
                                       "character");
    }
    user = std::move(name);
    return hx::Status();
}

} // namespace hub
