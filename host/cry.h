/*
 * Crypto library: authenticated encryption of short texts.
 *
 * Outputs are library buffers released with CRY_Free. Every function returns 0 on success
 * and non-zero on failure, in which case *out is left null and nothing is to be freed.
 */
#ifndef HOST_CRY_H
#define HOST_CRY_H

/* The library's name for its default choice of cipher and key; the value callers pass as
 * both selectors unless configured otherwise. */
#define CRY_DEFAULT_SELECTOR "default"

#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

/* Encrypts inLen bytes of `in` into a printable, NUL-free text of *outLen bytes. */
int CRY_Encrypt(const char *in, int inLen, char **out, int *outLen, const char *sel1,
                const char *sel2);

/* Decrypts a text made by CRY_Encrypt; fails when it was altered or made with another key. */
int CRY_Decrypt(const char *in, int inLen, char **out, int *outLen);

/* Releases an output buffer of this library; null is ignored. */
void CRY_Free(char *buf);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop

#endif /* HOST_CRY_H */
