/*
 * The buffer a listing is composed in: pieces are copied into a large block that is handed to
 * the stream whole, so writing stays linear in the size of the listing however small the
 * pieces. A failed write is sticky and reported by finish(), with the errno of the first
 * failure.
 */
#ifndef PLATFORM_HOSTSVC_HXLISTINGBUFFER_H
#define PLATFORM_HOSTSVC_HXLISTINGBUFFER_H

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace hx
{

class ListingBuffer
{
public:
    explicit ListingBuffer(std::FILE *out);
    ListingBuffer(const ListingBuffer &) = delete;
    ListingBuffer &operator=(const ListingBuffer &) = delete;

    /* The pieces of a listing are a few bytes each: the common case stays inline. */
    void add(const char *text, std::size_t length)
    {
        if (length > kBlock - used_) {
            addBeyondBlock(text, length);
            return;
        }
        std::memcpy(buf_.get() + used_, text, length);
        used_ += length;
    }
    void add(const char *text) { add(text, std::strlen(text)); }
    void add(const std::string &text) { add(text.data(), text.size()); }
    void add(char c)
    {
        if (used_ == kBlock)
            flush();
        buf_[used_++] = c;
    }
    void blanks(std::size_t count)
    {
        if (count > kBlock - used_) {
            blanksBeyondBlock(count);
            return;
        }
        std::memset(buf_.get() + used_, ' ', count);
        used_ += count;
    }

    /* Writes what is pending and flushes the stream. 0, or -1 when any write failed, with
     * errno set to why the first one did. */
    int finish();

private:
    static constexpr std::size_t kBlock = 1 << 16;

    void addBeyondBlock(const char *text, std::size_t length);
    void blanksBeyondBlock(std::size_t count);
    void write(const char *text, std::size_t length);
    void flush();
    void fail();

    std::FILE *out_;
    std::unique_ptr<char[]> buf_;
    std::size_t used_ = 0;
    int error_ = 0; /* errno of the first failed write; 0: none failed */
};

} // namespace hx

#endif /* PLATFORM_HOSTSVC_HXLISTINGBUFFER_H */
