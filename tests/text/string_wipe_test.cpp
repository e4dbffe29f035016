// Texts leave nothing behind: no block that the text types give back to the allocator, and no
// object storage that ends, still holds a text that was in it. This program's own free looks
// into every block given back while a case is watching, so it is built without the
// sanitizers, which own free.

#include "host/vrxstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <malloc.h>
#include <new>
#include <string.h>

extern "C" void __libc_free(void *);

namespace
{

const char kSecret[] = "pa55-w0rd-that-must-not-stay-behind-anywhere";
const std::size_t kMarkLength = 12; // a piece of it long enough to be found by chance never

bool watching = false;
int blocksWithTheSecret = 0;

bool holdsTheSecret(const void *bytes, std::size_t n)
{
    for (std::size_t at = 0; at + kMarkLength <= sizeof kSecret - 1; at += kMarkLength)
        if (memmem(bytes, n, kSecret + at, kMarkLength) != nullptr)
            return true;
    return false;
}

} // namespace

extern "C" void free(void *block)
{
    if (block != nullptr && watching && holdsTheSecret(block, malloc_usable_size(block)))
        ++blocksWithTheSecret;
    __libc_free(block);
}

namespace
{

class StringWipe : public testing::Test
{
protected:
    void SetUp() override
    {
        blocksWithTheSecret = 0;
        watching = true;
    }
    void TearDown() override { watching = false; }
};

TEST_F(StringWipe, NoBlockGivenBackHoldsTheText)
{
    {
        VRX::String secret(kSecret);
        VRX::String copy(secret);
        VRX::String assigned;
        assigned = secret;
        assigned.append(secret); // grows into a new block
        VRX::String part = secret.substr(3, -1);
        VRX::CharStar text = secret.c_str();
        EXPECT_STREQ(static_cast<char *>(text), kSecret);
        copy.assign("short"); // a shorter text in the same block
    }
    EXPECT_EQ(blocksWithTheSecret, 0);
}

TEST_F(StringWipe, AnEndedObjectHoldsNoTextInItsOwnStorage)
{
    alignas(VRX::String) unsigned char storage[sizeof(VRX::String)];
    const char shortSecret[] = "inline-s3cret";
    auto *inlineText = new (storage) VRX::String(shortSecret);
    inlineText->~String();
    EXPECT_EQ(memmem(storage, sizeof storage, shortSecret, sizeof shortSecret - 1), nullptr);

    auto *grown = new (storage) VRX::String(shortSecret);
    grown->append(VRX::String(kSecret)); // moves from the inline storage to a block
    grown->~String();
    EXPECT_EQ(memmem(storage, sizeof storage, shortSecret, sizeof shortSecret - 1), nullptr);
    EXPECT_EQ(blocksWithTheSecret, 0);
}

} // namespace
