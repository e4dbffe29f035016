#include "platform/cry/crycodec.h"

#include <climits>
#include <cstring>
#include <string>

namespace cry
{

std::size_t encodedLength(std::size_t length) noexcept
{
    return (length + 2) / 3 * 4;
}

void encode(const LibCrypto &crypto, const unsigned char *in, std::size_t length,
            char *out) noexcept
{
    crypto.EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out), in, static_cast<int>(length));
}

bool decode(const LibCrypto &crypto, const char *in, std::size_t length, unsigned char *out,
            std::size_t *decoded)
{
    if (length % 4 != 0 || length > INT_MAX)
        return false;
    if (length == 0) {
        *decoded = 0;
        return true;
    }
    const int produced = crypto.EVP_DecodeBlock(out, reinterpret_cast<const unsigned char *>(in),
                                                static_cast<int>(length));
    if (produced < 0)
        return false;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t padding = 0;
    while (padding < 2 && in[length - 1 - padding] == '=')
        ++padding;
    if (static_cast<std::size_t>(produced) < padding)
        return false;
    const std::size_t count = static_cast<std::size_t>(produced) - padding;
    // It also tolerates blanks and leaves unused low bits unchecked: only the text that
    // encodes these bytes again is accepted, so every altered character is noticed.
    std::string again(encodedLength(count) + 1, '\0');
    encode(crypto, out, count, &again[0]);
    if (encodedLength(count) != length || std::memcmp(again.data(), in, length) != 0)
        return false;
    *decoded = count;
    return true;
}

} // namespace cry
