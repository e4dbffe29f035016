#include "platform/hostsvc/hxlistingbuffer.h"

#include <cerrno>

namespace hx
{

ListingBuffer::ListingBuffer(std::FILE *out) : out_(out), buf_(new char[kBlock]) {}

void ListingBuffer::addBeyondBlock(const char *text, std::size_t length)
{
    flush();
    /* Longer than a whole block: straight to the stream. */
    if (length > kBlock) {
        write(text, length);
        return;
    }
    std::memcpy(buf_.get(), text, length);
    used_ = length;
}

void ListingBuffer::blanksBeyondBlock(std::size_t count)
{
    while (count > 0) {
        if (used_ == kBlock)
            flush();
        const std::size_t n = count < kBlock - used_ ? count : kBlock - used_;
        std::memset(buf_.get() + used_, ' ', n);
        used_ += n;
        count -= n;
    }
}

int ListingBuffer::finish()
{
    flush();
    errno = 0;
    if (error_ == 0 && std::fflush(out_) != 0)
        fail();
    if (error_ == 0)
        return 0;
    errno = error_;
    return -1;
}

void ListingBuffer::write(const char *text, std::size_t length)
{
    if (length == 0 || error_ != 0)
        return;
    errno = 0;
    if (std::fwrite(text, 1, length, out_) != length)
        fail();
}

void ListingBuffer::fail()
{
    /* A stream can fail without an errno of its own (a memory stream, say). */
    error_ = errno != 0 ? errno : EIO;
}

void ListingBuffer::flush()
{
    write(buf_.get(), used_);
    used_ = 0;
}

} // namespace hx
