// Base64 in its canonical form only (RFC 4648, with padding, no line breaks).
#ifndef PLATFORM_CRY_CRYCODEC_H
#define PLATFORM_CRY_CRYCODEC_H

#include <cstddef>

#include "platform/cry/crylibcrypto.h"

namespace cry
{

// Characters that encoding `length` bytes produces, terminator excluded.
std::size_t encodedLength(std::size_t length) noexcept;

// Writes the encoding of `length` bytes and a terminating NUL into `out`, which holds at
// least encodedLength(length) + 1 bytes.
void encode(const LibCrypto &crypto, const unsigned char *in, std::size_t length,
            char *out) noexcept;

// Decodes `length` characters into `out`, which holds at least length / 4 * 3 bytes, and
// stores the byte count in *decoded. Fails (false) unless the text is exactly what encode
// writes for those bytes, so that no two texts decode to the same bytes.
bool decode(const LibCrypto &crypto, const char *in, std::size_t length, unsigned char *out,
            std::size_t *decoded);

} // namespace cry

#endif // PLATFORM_CRY_CRYCODEC_H
