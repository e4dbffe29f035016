// CRY_Encrypt, CRY_Decrypt, CRY_Free.
//
// The encrypted form is "hx1:" followed by the base64 of nonce (12 bytes) || ciphertext ||
// GCM tag (16 bytes), AES-256-GCM under the key of the key file, the prefix authenticated
// as associated data. Every output buffer carries a hidden header with its size, so that
// CRY_Free can wipe it (a decrypted text is a plaintext) before it is released. Nothing
// here writes any input, output or key anywhere.

#include "host/cry.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <string.h> /* explicit_bzero */

#include "platform/cry/crycodec.h"
#include "platform/cry/crykey.h"
#include "platform/cry/crylibcrypto.h"

namespace
{

// Failure codes; callers only rely on their being non-zero.
enum Status {
    kOk = 0,
    kBadArgument = 1,
    kUnknownSelector = 2,
    kNoKey = 3,
    kCipherFailure = 4,
    kNotAuthentic = 5, // malformed, altered, truncated, or made with another key
    kNoMemory = 6,
    kNoLibrary = 7 // libcrypto cannot be loaded
};

const char kFormatTag[] = "hx1:";
const std::size_t kTagLength = sizeof kFormatTag - 1;
const std::size_t kNonceLength = 12;
const std::size_t kGcmTagLength = 16;
const std::size_t kOverhead = kNonceLength + kGcmTagLength;

// Largest plaintext whose encrypted form still has an int length.
const std::size_t kMaxPlainLength = (INT_MAX - kTagLength) / 4 * 3 - kOverhead - 3;

// Output buffers: [header: size][bytes][NUL]; callers see the bytes.
struct alignas(alignof(std::max_align_t)) OutputHeader {
    std::size_t length;
};

char *allocateOutput(std::size_t length)
{
    void *block = std::malloc(sizeof(OutputHeader) + length + 1);
    if (block == nullptr)
        return nullptr;
    static_cast<OutputHeader *>(block)->length = length;
    char *bytes = static_cast<char *>(block) + sizeof(OutputHeader);
    bytes[length] = '\0';
    return bytes;
}

// Wipes and frees an output buffer. Used inside the library instead of CRY_Free, which a
// program may interpose.
void releaseOutput(char *bytes) noexcept
{
    if (bytes == nullptr)
        return;
    char *block = bytes - sizeof(OutputHeader);
    const std::size_t length = reinterpret_cast<OutputHeader *>(block)->length;
    explicit_bzero(bytes, length + 1);
    std::free(block);
}

bool isDefaultSelector(const char *selector)
{
    return selector != nullptr && std::strcmp(selector, CRY_DEFAULT_SELECTOR) == 0;
}

struct CipherContextFree {
    const cry::LibCrypto &crypto;
    void operator()(EVP_CIPHER_CTX *ctx) const noexcept { crypto.EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char *tagBytes()
{
    return reinterpret_cast<const unsigned char *>(kFormatTag);
}

// Encrypts `length` bytes into `ciphertext` (same length) and writes the GCM tag.
bool gcmSeal(const cry::LibCrypto &crypto, const cry::Key &key, const unsigned char *nonce,
             const unsigned char *plain, std::size_t length, unsigned char *ciphertext,
             unsigned char *gcmTag)
{
    CipherContext ctx(crypto.EVP_CIPHER_CTX_new(), CipherContextFree{crypto});
    int n = 0;
    if (!ctx || crypto.EVP_EncryptInit_ex(ctx.get(), crypto.EVP_aes_256_gcm(), nullptr, key.data(),
                                          nonce) != 1)
        return false;
    if (crypto.EVP_EncryptUpdate(ctx.get(), nullptr, &n, tagBytes(),
                                 static_cast<int>(kTagLength)) != 1)
        return false;
    if (length > 0 &&
        crypto.EVP_EncryptUpdate(ctx.get(), ciphertext, &n, plain, static_cast<int>(length)) != 1)
        return false;
    return crypto.EVP_EncryptFinal_ex(ctx.get(), ciphertext + length, &n) == 1 &&
           crypto.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG,
                                      static_cast<int>(kGcmTagLength), gcmTag) == 1;
}

// Decrypts and verifies; false when the tag does not match.
bool gcmOpen(const cry::LibCrypto &crypto, const cry::Key &key, const unsigned char *nonce,
             const unsigned char *ciphertext, std::size_t length, const unsigned char *gcmTag,
             unsigned char *plain)
{
    CipherContext ctx(crypto.EVP_CIPHER_CTX_new(), CipherContextFree{crypto});
    int n = 0;
    if (!ctx || crypto.EVP_DecryptInit_ex(ctx.get(), crypto.EVP_aes_256_gcm(), nullptr, key.data(),
                                          nonce) != 1)
        return false;
    if (crypto.EVP_DecryptUpdate(ctx.get(), nullptr, &n, tagBytes(),
                                 static_cast<int>(kTagLength)) != 1)
        return false;
    if (length > 0 &&
        crypto.EVP_DecryptUpdate(ctx.get(), plain, &n, ciphertext, static_cast<int>(length)) != 1)
        return false;
    unsigned char expected[kGcmTagLength];
    std::memcpy(expected, gcmTag, kGcmTagLength);
    return crypto.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG,
                                      static_cast<int>(kGcmTagLength), expected) == 1 &&
           crypto.EVP_DecryptFinal_ex(ctx.get(), plain + length, &n) == 1;
}

int encryptText(const cry::LibCrypto &crypto, const char *in, int inLen, char **out, int *outLen,
                const char *sel1, const char *sel2)
{
    if (out == nullptr || outLen == nullptr)
        return kBadArgument;
    *out = nullptr;
    *outLen = 0;
    if (inLen < 0 || (in == nullptr && inLen > 0) ||
        static_cast<std::size_t>(inLen) > kMaxPlainLength)
        return kBadArgument;
    if (!isDefaultSelector(sel1) || !isDefaultSelector(sel2))
        return kUnknownSelector;

    cry::Key key;
    if (!cry::loadKey(crypto, key, cry::WhenAbsent::kCreate))
        return kNoKey;

    const std::size_t plainLength = static_cast<std::size_t>(inLen);
    std::vector<unsigned char> sealed(kOverhead + plainLength);
    unsigned char *nonce = sealed.data();
    unsigned char *ciphertext = nonce + kNonceLength;
    unsigned char *gcmTag = ciphertext + plainLength;
    if (crypto.RAND_bytes(nonce, static_cast<int>(kNonceLength)) != 1)
        return kCipherFailure;
    if (!gcmSeal(crypto, key, nonce, reinterpret_cast<const unsigned char *>(in), plainLength,
                 ciphertext, gcmTag))
        return kCipherFailure;

    const std::size_t textLength = kTagLength + cry::encodedLength(sealed.size());
    char *text = allocateOutput(textLength);
    if (text == nullptr)
        return kNoMemory;
    std::memcpy(text, kFormatTag, kTagLength);
    cry::encode(crypto, sealed.data(), sealed.size(), text + kTagLength);
    *out = text;
    *outLen = static_cast<int>(textLength);
    return kOk;
}

int decryptText(const cry::LibCrypto &crypto, const char *in, int inLen, char **out, int *outLen)
{
    if (out == nullptr || outLen == nullptr)
        return kBadArgument;
    *out = nullptr;
    *outLen = 0;
    if (in == nullptr || inLen < 0)
        return kBadArgument;
    const std::size_t textLength = static_cast<std::size_t>(inLen);
    if (textLength < kTagLength || std::memcmp(in, kFormatTag, kTagLength) != 0)
        return kNotAuthentic;

    const std::size_t bodyLength = textLength - kTagLength;
    std::vector<unsigned char> sealed(bodyLength / 4 * 3);
    std::size_t sealedLength = 0;
    if (!cry::decode(crypto, in + kTagLength, bodyLength, sealed.data(), &sealedLength) ||
        sealedLength < kOverhead)
        return kNotAuthentic;

    cry::Key key;
    if (!cry::loadKey(crypto, key, cry::WhenAbsent::kFail))
        return kNoKey;

    const std::size_t plainLength = sealedLength - kOverhead;
    const unsigned char *nonce = sealed.data();
    const unsigned char *ciphertext = nonce + kNonceLength;
    const unsigned char *gcmTag = ciphertext + plainLength;
    char *plain = allocateOutput(plainLength);
    if (plain == nullptr)
        return kNoMemory;
    if (!gcmOpen(crypto, key, nonce, ciphertext, plainLength, gcmTag,
                 reinterpret_cast<unsigned char *>(plain))) {
        releaseOutput(plain); // wipes whatever was decrypted before the tag was checked
        return kNotAuthentic;
    }
    *out = plain;
    *outLen = static_cast<int>(plainLength);
    return kOk;
}

// Drops the errors that OpenSSL queues while one call runs (a failed allocation inside it,
// for instance), so that the calling thread's error queue, and the memory its entries hold,
// are left as the call found them.
class ErrorQueueScope
{
public:
    explicit ErrorQueueScope(const cry::LibCrypto &crypto) noexcept : crypto_(crypto)
    {
        crypto_.ERR_set_mark();
    }
    ~ErrorQueueScope() { crypto_.ERR_pop_to_mark(); }
    ErrorQueueScope(const ErrorQueueScope &) = delete;
    ErrorQueueScope &operator=(const ErrorQueueScope &) = delete;

private:
    const cry::LibCrypto &crypto_;
};

// Runs one call of the C interface: its outputs cleared first, libcrypto loaded (a failure
// when it cannot be), OpenSSL's error queue left as it was found, and nothing thrown across
// (running out of memory is a failure; *out is then never set to a buffer).
template <typename Call> int withLibCrypto(char **out, int *outLen, Call call)
{
    if (out != nullptr)
        *out = nullptr;
    if (outLen != nullptr)
        *outLen = 0;
    const cry::LibCrypto *crypto = cry::libCrypto();
    if (crypto == nullptr)
        return out == nullptr || outLen == nullptr ? kBadArgument : kNoLibrary;
    const ErrorQueueScope errors(*crypto);
    try {
        return call(*crypto);
    } catch (...) {
        return kNoMemory;
    }
}

} // namespace

// The C interface.

int CRY_Encrypt(const char *in, int inLen, char **out, int *outLen, const char *sel1,
                const char *sel2)
{
    return withLibCrypto(out, outLen, [&](const cry::LibCrypto &crypto) {
        return encryptText(crypto, in, inLen, out, outLen, sel1, sel2);
    });
}

int CRY_Decrypt(const char *in, int inLen, char **out, int *outLen)
{
    return withLibCrypto(out, outLen, [&](const cry::LibCrypto &crypto) {
        return decryptText(crypto, in, inLen, out, outLen);
    });
}

void CRY_Free(char *buf)
{
    releaseOutput(buf);
}
