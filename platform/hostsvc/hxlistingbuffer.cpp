#include "platform/hostsvc/hxlistingbuffer.h"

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
    if (std::fflush(out_) != 0)
        failed_ = true;
    return failed_ ? -1 : 0;
}

void ListingBuffer::write(const char *text, std::size_t length)
{
    if (length > 0 && !failed_ && std::fwrite(text, 1, length, out_) != length)
        failed_ = true;
}

void ListingBuffer::flush()
{
    write(buf_.get(), used_);
    used_ = 0;
}

} // namespace hx
