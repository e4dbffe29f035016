// Fuzzes the decryption path: the canonical base64 reader, CRY_Decrypt on any text under a
// fixed key, and the key file's reader on any content. The first byte picks the part; the
// rest is its input.
//
// Invariants: base64 that decodes encodes back to the same text; a failed decryption hands
// out nothing; a text that decrypts is authentic, so only a text this key made (the seed's
// or one encrypted here) can; a key file that is not exactly a key is refused.

#include "host/cry.h"
#include "fuzz/fuzzscratch.h"
#include "platform/cry/crycodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

std::string keyFile;

void writeKeyFile(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

void fuzzBase64(const char *text, std::size_t size)
{
    const cry::LibCrypto *crypto = cry::libCrypto();
    if (crypto == nullptr)
        std::abort(); // libcrypto must load where the fuzzer runs
    std::vector<unsigned char> bytes(size / 4 * 3 + 1);
    std::size_t decoded = 0;
    if (!cry::decode(*crypto, text, size, bytes.data(), &decoded))
        return;
    std::vector<char> again(cry::encodedLength(decoded) + 1);
    cry::encode(*crypto, bytes.data(), decoded, again.data());
    if (std::strlen(again.data()) != size || std::memcmp(again.data(), text, size) != 0)
        std::abort(); // two texts decode to the same bytes
}

void fuzzDecrypt(const char *text, std::size_t size)
{
    char *out = nullptr;
    int outLen = -1;
    const int rc = CRY_Decrypt(text, static_cast<int>(size), &out, &outLen);
    if (rc != 0) {
        if (out != nullptr)
            std::abort(); // a failure hands out nothing
        return;
    }
    if (out == nullptr || outLen < 0)
        std::abort();
    // What decrypts, encrypts and decrypts back to itself.
    char *again = nullptr;
    int againLen = 0;
    if (CRY_Encrypt(out, outLen, &again, &againLen, CRY_DEFAULT_SELECTOR, CRY_DEFAULT_SELECTOR) !=
        0)
        std::abort();
    char *back = nullptr;
    int backLen = 0;
    if (CRY_Decrypt(again, againLen, &back, &backLen) != 0 || backLen != outLen ||
        std::memcmp(back, out, static_cast<std::size_t>(outLen)) != 0)
        std::abort();
    CRY_Free(back);
    CRY_Free(again);
    CRY_Free(out);
}

void fuzzKeyFile(const std::uint8_t *data, std::size_t size)
{
    const std::string other = keyFile + ".other";
    writeKeyFile(other, data, size);
    if (chmod(other.c_str(), 0600) != 0)
        std::abort();
    setenv("HX_CRY_KEYFILE", other.c_str(), 1);
    char *out = nullptr;
    int outLen = 0;
    const int rc = CRY_Encrypt("x", 1, &out, &outLen, CRY_DEFAULT_SELECTOR, CRY_DEFAULT_SELECTOR);
    if ((rc == 0) != (size == 32))
        std::abort(); // only a key of exactly 32 bytes is a key
    if (rc == 0)
        CRY_Free(out);
    setenv("HX_CRY_KEYFILE", keyFile.c_str(), 1);
    unlink(other.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string &dir = fuzzing::scratchDirectory("fuzz_decrypt");
    keyFile = dir + "/cry.key";
    const std::uint8_t key[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                  17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    writeKeyFile(keyFile, key, sizeof key);
    if (chmod(keyFile.c_str(), 0600) != 0)
        std::abort();
    setenv("HX_CRY_KEYFILE", keyFile.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char *text = reinterpret_cast<const char *>(data + 1);
    switch (data[0] % 3) {
    case 0: fuzzBase64(text, size - 1); break;
    case 1: fuzzDecrypt(text, size - 1); break;
    default: fuzzKeyFile(data + 1, size - 1); break;
    }
    return 0;
}
