/*
 * Looks at the TLS files in a fixed order, certificate, key, their match, then CA, and returns the
 * first failure, so one mistake is told at a time. Each reader opens its file through openFile,
 * which tells an unreadable file from one whose content is unusable, and then lets OpenSSL parse
 * it. The parsed objects live only for the check; nothing is handed to the caller but the status.
 * OpenSSL's error queue is shared by the thread, so the readers empty it around their calls.
 */
#include "platform/hub/client/hubnetfiles.h"

#include "platform/hub/client/hubclient.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace hub
{

namespace
{

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct X509Free {
    void operator()(X509 *x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};

/* "the TLS certificate cert.pem". */
std::string named(const char *what, const std::string &path)
{
    return std::string("the TLS ") + what + " " + path;
}

/* `path` opened for reading; a failure says why in the system's words. */
hx::Status openFile(const char *what, const std::string &path, File &file)
{
    struct stat info;
    // On Linux fopen opens a directory for reading and only the later read fails, which would look
    // like bad PEM. A failing stat is passed over here, since fopen then fails too and sets errno.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return hx::Status(kLocalFileUnreadable,
                          "cannot read " + named(what, path) + ": " + std::strerror(EISDIR));
    file.reset(std::fopen(path.c_str(), "rb"));
    if (!file)
        return hx::Status(kLocalFileUnreadable,
                          "cannot read " + named(what, path) + ": " + std::strerror(errno));
    return hx::Status();
}

/* OpenSSL's reason for the last failure, for the user; its error queue emptied. */
std::string openSslReason()
{
    const unsigned long error = ERR_peek_last_error();
    // Emptied even when a reason was found, so that it is not taken for the cause of a later
    // OpenSSL failure.
    ERR_clear_error();
    if (error == 0)
        return "no PEM data";
    const char *reason = ERR_reason_error_string(error);
    return reason != nullptr ? reason : "unknown error";
}

hx::Status unusable(const char *what, const std::string &path, const std::string &why)
{
    return hx::Status(kLocalFileUnusable, named(what, path) + " cannot be used: " + why);
}

hx::Status readCertificate(const std::string &path, std::unique_ptr<X509, X509Free> &certificate)
{
    File file;
    if (hx::Status status = openFile("certificate", path, file); !status.ok())
        return status;
    // Drops errors left by earlier OpenSSL calls, so that openSslReason() tells of this read
    // alone.
    ERR_clear_error();
    certificate.reset(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
    if (!certificate)
        return unusable("certificate", path, "no PEM certificate in it (" + openSslReason() + ")");
    return hx::Status();
}

hx::Status readKey(const std::string &path, std::unique_ptr<EVP_PKEY, KeyFree> &key)
{
    File file;
    if (hx::Status status = openFile("key", path, file); !status.ok())
        return status;
    ERR_clear_error();
    /* An empty passphrase: hxcli asks for none, and a key that needs one is unusable. */
    char empty[] = "";
    // With no callback, OpenSSL takes the last argument as the passphrase; with null there it
    // would prompt on the terminal.
    key.reset(PEM_read_PrivateKey(file.get(), nullptr, nullptr, empty));
    if (!key)
        return unusable("key", path,
                        "no PEM private key without a passphrase in it (" + openSslReason() + ")");
    return hx::Status();
}

// Parses the first certificate only, which is enough to tell a PEM certificate file from another;
// those after it are not looked at.
hx::Status checkCa(const std::string &path)
{
    File file;
    if (hx::Status status = openFile("CA", path, file); !status.ok())
        return status;
    ERR_clear_error();
    std::unique_ptr<X509, X509Free> first(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
    if (!first)
        return unusable("CA", path, "no PEM certificate in it (" + openSslReason() + ")");
    ERR_clear_error();
    return hx::Status();
}

} // namespace

hx::Status checkTlsFiles(const NetSettings &settings)
{
    std::unique_ptr<X509, X509Free> certificate;
    if (!settings.certificate.empty())
        if (hx::Status status = readCertificate(settings.certificate, certificate); !status.ok())
            return status;
    std::unique_ptr<EVP_PKEY, KeyFree> key;
    const std::string &keyPath = settings.key;
    if (!keyPath.empty())
        if (hx::Status status = readKey(keyPath, key); !status.ok())
            return status;
    // Compared only when both were given: a certificate or key named alone passes once it has been
    // read. A mismatch leaves an entry in OpenSSL's queue, hence the clearing.
    if (certificate && key && X509_check_private_key(certificate.get(), key.get()) != 1) {
        ERR_clear_error();
        return hx::Status(kLocalFileUnusable, named("key", keyPath) + " does not match " +
                                                  named("certificate", settings.certificate));
    }
    if (!settings.ca.empty())
        if (hx::Status status = checkCa(settings.ca); !status.ok())
            return status;
    return hx::Status();
}

} // namespace hub
