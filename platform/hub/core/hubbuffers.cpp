#include "platform/hub/core/hubbuffers.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace hub
{

namespace
{

#if defined(__linux__)
/* A block this large is mapped from the system rather than allocated, so that growing it
 * moves its pages (mremap) instead of copying its bytes into a new block and leaving the old
 * one's pages to be given back: a response of 10^6 systems grows to 110 MB. */
constexpr std::size_t kMappedBytes = std::size_t{4} << 20;

std::size_t pageRounded(std::size_t n)
{
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}
#endif

} // namespace

ByteBuffer::~ByteBuffer()
{
    release();
}

void ByteBuffer::release() noexcept
{
#if defined(__linux__)
    if (mapped_) {
        munmap(data_, capacity_);
        return;
    }
#endif
    std::free(data_);
}

ByteBuffer::ByteBuffer(ByteBuffer &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), mapped_(std::exchange(other.mapped_, false))
{
}

ByteBuffer &ByteBuffer::operator=(ByteBuffer &&other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

void ByteBuffer::reserve(std::size_t n)
{
    if (n <= capacity_)
        return;
#if defined(__linux__)
    if (n >= kMappedBytes) {
        const std::size_t bytes = pageRounded(n);
        void *block = mapped_ ? mremap(data_, capacity_, bytes, MREMAP_MAYMOVE)
                              : mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        if (!mapped_) {
            if (size_ != 0)
                std::memcpy(block, data_, size_);
            std::free(data_);
            mapped_ = true;
        }
        data_ = static_cast<char *>(block);
        capacity_ = bytes;
        return;
    }
#endif
    char *data = static_cast<char *>(std::realloc(data_, n));
    if (!data)
        throw std::bad_alloc();
    data_ = data;
    capacity_ = n;
}

char *ByteBuffer::room(std::size_t n)
{
    if (capacity_ - size_ < n) {
        /* Small to start with: a command keeps every answer it was given. */
        std::size_t capacity = capacity_ ? capacity_ : 256;
        // With 200 of 256 bytes used, a request for 400 more doubles to 512, then to 1024.
        while (capacity - size_ < n)
            capacity *= 2;
        reserve(capacity);
    }
    return data_ + size_;
}

void ByteBuffer::append(std::string_view text)
{
    char *at = room(text.size());
    // On an unused buffer an empty text leaves `at` null, which memcpy must not be given even for
    // no bytes.
    if (!text.empty())
        std::memcpy(at, text.data(), text.size());
    setEnd(at + text.size());
}

void ByteBuffer::shrinkToFit()
{
    /* Only when half of it is spare: realloc may copy, and a large answer is sized well. The
     * pages of a mapped block past its bytes were never touched, so it stays as it is. */
    if (!data_ || mapped_ || size_ + 1 > capacity_ / 2)
        return;
    if (char *data = static_cast<char *>(std::realloc(data_, size_ + 1))) {
        data_ = data;
        capacity_ = size_ + 1;
    }
}

// The NUL is written but not counted, so the next append overwrites it. Making room for it may
// move the block.
const char *ByteBuffer::c_str()
{
    *room(1) = '\0';
    return data_;
}

BlockBuffer::~BlockBuffer()
{
    for (const Block &block : blocks_)
        std::free(block.bytes);
}

BlockBuffer::BlockBuffer(BlockBuffer &&other) noexcept
    : blocks_(std::move(other.blocks_)), at_(std::exchange(other.at_, nullptr)),
      limit_(std::exchange(other.limit_, nullptr)),
      nextBlock_(std::exchange(other.nextBlock_, kFirstBlock)), size_(std::exchange(other.size_, 0))
{
    other.blocks_.clear();
}

BlockBuffer &BlockBuffer::operator=(BlockBuffer &&other) noexcept
{
    if (this != &other) {
        // Takes the old blocks and frees them at the end of this scope; blocks_ is then empty,
        // which is what the swap leaves in `other`.
        BlockBuffer gone(std::move(*this));
        blocks_.swap(other.blocks_);
        at_ = std::exchange(other.at_, nullptr);
        limit_ = std::exchange(other.limit_, nullptr);
        nextBlock_ = std::exchange(other.nextBlock_, kFirstBlock);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

char *BlockBuffer::room(std::size_t n)
{
    if (static_cast<std::size_t>(limit_ - at_) < n) {
        // A piece larger than the next planned block gets one of exactly its size. What was left
        // in the previous block stays unused.
        const std::size_t size = n > nextBlock_ ? n : nextBlock_;
        blocks_.push_back(Block{nullptr, 0}); /* first, so that a failure here leaks no block */
        char *block = static_cast<char *>(std::malloc(size));
        if (!block) {
            blocks_.pop_back();
            throw std::bad_alloc();
        }
        blocks_.back() = Block{block, size};
        at_ = block;
        limit_ = block + size;
        if (nextBlock_ < kLargestBlock)
            nextBlock_ *= 2;
    }
    return at_;
}

bool BlockBuffer::releaseBlocksBefore(const char *at)
{
    const std::less<const char *> before; /* a total order, also across blocks */
    std::size_t holder = 0;
    // A block holds its first byte but not the address just past its last.
    while (holder < blocks_.size() && (before(at, blocks_[holder].bytes) ||
                                       !before(at, blocks_[holder].bytes + blocks_[holder].size)))
        ++holder;
    if (holder == blocks_.size())
        return false;
    // The holder and later blocks stay, so at_ and limit_, which point into the last one, remain
    // valid.
    for (std::size_t i = 0; i < holder; ++i)
        std::free(blocks_[i].bytes);
    blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(holder));
    return true;
}

void BlockBuffer::clear()
{
    size_ = 0;
    if (blocks_.empty())
        return;
    for (std::size_t i = 0; i + 1 < blocks_.size(); ++i)
        std::free(blocks_[i].bytes);
    blocks_.erase(blocks_.begin(), blocks_.end() - 1);
    at_ = blocks_.back().bytes;
}

const char *BlockBuffer::keep(char *end)
{
    const char *start = at_;
    size_ += static_cast<std::size_t>(end - at_);
    at_ = end;
    return start;
}

} // namespace hub
