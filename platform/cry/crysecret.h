// A fixed-size block of secret bytes (a key, a plaintext) that is wiped before it is
// released, on every path.
#ifndef PLATFORM_CRY_CRYSECRET_H
#define PLATFORM_CRY_CRYSECRET_H

#include <cstddef>

#include <string.h> /* explicit_bzero, which the compiler does not drop */

namespace cry
{

template <std::size_t N> class SecretBytes
{
public:
    SecretBytes() noexcept = default;
    ~SecretBytes() { explicit_bzero(bytes_, N); }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    unsigned char *data() noexcept { return bytes_; }
    const unsigned char *data() const noexcept { return bytes_; }
    static constexpr std::size_t size() noexcept { return N; }

private:
    unsigned char bytes_[N] = {};
};

} // namespace cry

#endif // PLATFORM_CRY_CRYSECRET_H
