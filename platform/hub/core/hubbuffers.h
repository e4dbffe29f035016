/*
 * Byte buffers for texts that grow piece by piece without a copy per piece.
 */
#ifndef PLATFORM_HUB_CORE_HUBBUFFERS_H
#define PLATFORM_HUB_CORE_HUBBUFFERS_H

#include <cstddef>
#include <string_view>
#include <vector>

namespace hub
{

/* A growable block of bytes on malloc/realloc (mapped from the system past a few MiB, so that
 * growing copies nothing), read back whole or by offset; an answer's text is one. Throws
 * std::bad_alloc when memory runs out. */
class ByteBuffer
{
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(ByteBuffer &&other) noexcept;
    ByteBuffer &operator=(ByteBuffer &&other) noexcept;
    ByteBuffer(const ByteBuffer &) = delete;
    ByteBuffer &operator=(const ByteBuffer &) = delete;

    /* Room for `n` more bytes after those kept; keep what was written with setEnd(). */
    char *room(std::size_t n);
    void setEnd(char *end) { size_ = static_cast<std::size_t>(end - data_); }
    void append(std::string_view text);
    /* Makes room for `n` bytes in all, so that growing up to them copies nothing. */
    void reserve(std::size_t n);
    char *data() { return data_; }
    const char *data() const { return data_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return std::string_view(data_, size_); }
    /* The bytes as a text: a NUL follows them (not counted in size()). */
    const char *c_str();
    void clear() { size_ = 0; }
    /* Gives back the room past the bytes kept and one more (a text's NUL) when more than half
     * of the block is spare. */
    void shrinkToFit();

private:
    void release() noexcept;

    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mapped_ = false; /* data_ is a mapping of capacity_ bytes, not a malloc'ed block */
};

/* Bytes kept in blocks that never move, each piece written whole into one block: growing it
 * copies nothing, and every page is touched once. Throws std::bad_alloc when memory runs
 * out. */
class BlockBuffer
{
public:
    BlockBuffer() = default;
    ~BlockBuffer();
    /* The blocks move with the buffer: what was kept stays where it is. */
    BlockBuffer(BlockBuffer &&other) noexcept;
    BlockBuffer &operator=(BlockBuffer &&other) noexcept;
    BlockBuffer(const BlockBuffer &) = delete;
    BlockBuffer &operator=(const BlockBuffer &) = delete;

    /* Room for a piece of up to `n` bytes; keep what was written with keep(). */
    char *room(std::size_t n);
    /* Keeps the bytes written from the last room() up to `end`; returns where they start. */
    const char *keep(char *end);
    /* The bytes kept, in all blocks, those given back by releaseBlocksBefore() included. */
    std::size_t size() const { return size_; }

    /* Gives back the blocks made before the one that holds `at`: the caller needs none of the
     * pieces kept in them any more. False, and nothing given back, when no block holds `at`. */
    bool releaseBlocksBefore(const char *at);
    /* Forgets every piece kept and gives back every block but the last, which the pieces to
     * come fill from its start: a buffer emptied and filled again and again allocates once. */
    void clear();

private:
    static constexpr std::size_t kFirstBlock = std::size_t{1} << 16;
    static constexpr std::size_t kLargestBlock = std::size_t{1} << 22;

    struct Block {
        char *bytes;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    char *at_ = nullptr;    /* where the next piece goes, in the last block */
    char *limit_ = nullptr; /* the end of the last block */
    std::size_t nextBlock_ = kFirstBlock;
    std::size_t size_ = 0;
};

} // namespace hub

#endif
