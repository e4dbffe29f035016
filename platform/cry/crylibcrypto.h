/*
 * libcrypto, loaded when the first text is encrypted or decrypted rather than linked: the
 * commands that never encrypt (a listing) do not map it and its relocations at start-up.
 *
 * Every call of the library goes through the table below, whose members have the types of
 * OpenSSL's own declarations, so a mismatch is a compile error.
 */
#ifndef PLATFORM_CRY_CRYLIBCRYPTO_H
#define PLATFORM_CRY_CRYLIBCRYPTO_H

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace cry
{

#define CRY_LIBCRYPTO_FUNCTIONS(F)                                                                 \
    F(EVP_CIPHER_CTX_new)                                                                          \
    F(EVP_CIPHER_CTX_free)                                                                         \
    F(EVP_CIPHER_CTX_ctrl)                                                                         \
    F(EVP_aes_256_gcm)                                                                             \
    F(EVP_EncryptInit_ex)                                                                          \
    F(EVP_EncryptUpdate)                                                                           \
    F(EVP_EncryptFinal_ex)                                                                         \
    F(EVP_DecryptInit_ex)                                                                          \
    F(EVP_DecryptUpdate)                                                                           \
    F(EVP_DecryptFinal_ex)                                                                         \
    F(EVP_EncodeBlock)                                                                             \
    F(EVP_DecodeBlock)                                                                             \
    F(RAND_bytes)                                                                                  \
    F(ERR_set_mark)                                                                                \
    F(ERR_pop_to_mark)

/* The libcrypto functions the library calls. */
struct LibCrypto {
#define CRY_LIBCRYPTO_MEMBER(name) decltype(&::name) name;
    CRY_LIBCRYPTO_FUNCTIONS(CRY_LIBCRYPTO_MEMBER)
#undef CRY_LIBCRYPTO_MEMBER
};

/* libcrypto, loaded on the first call and kept for the life of the process; null when it
 * cannot be loaded (then every later call says so again at once). */
const LibCrypto *libCrypto() noexcept;

} // namespace cry

#endif
