// VRX::String and VRX::CharStar: texts held inline up to a small size, on the heap beyond.
//
// A text may be a secret (a decrypted password, say), so no storage is given back or left
// behind with a text in it: a heap block is wiped before it is freed, the inline storage
// when the object ends, and what a shorter text leaves behind when it replaces a longer one.

#include "host/vrxstring.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <string.h>

namespace VRX
{

namespace
{

// Longest text a String holds: lengths and positions are ints.
const unsigned kMaxLength = INT_MAX - 1;

unsigned checkedLength(std::size_t length)
{
    if (length > kMaxLength)
        throw std::bad_alloc();
    return static_cast<unsigned>(length);
}

// Wipes `n` bytes in a way the compiler may not leave out.
void wipe(void *bytes, std::size_t n)
{
    explicit_bzero(bytes, n);
}

} // namespace

CharStar::CharStar(const char *text, unsigned length) : text_(inline_)
{
    if (length >= kInlineSize) {
        text_ = static_cast<char *>(std::malloc(length + 1u));
        if (text_ == nullptr)
            throw std::bad_alloc();
    }
    std::memcpy(text_, text, length);
    text_[length] = '\0';
}

CharStar::CharStar(CharStar &&other) noexcept : text_(other.text_)
{
    if (other.text_ == other.inline_) {
        std::memcpy(inline_, other.inline_, sizeof inline_);
        text_ = inline_;
    }
    other.text_ = other.inline_;
    wipe(other.inline_, sizeof other.inline_);
}

CharStar::~CharStar()
{
    if (text_ != inline_) {
        wipe(text_, malloc_usable_size(text_));
        std::free(text_);
    }
    wipe(inline_, sizeof inline_);
}

String::String() noexcept : data_(inline_), length_(0), capacity_(kInlineCapacity)
{
    inline_[0] = '\0';
}

String::String(const char *text) : String()
{
    assign(text);
}

String::String(const String &other) : String()
{
    set(other.data_, other.length_);
}

String::~String()
{
    if (data_ != inline_) {
        wipe(data_, capacity_ + 1u);
        std::free(data_);
    }
    wipe(inline_, sizeof inline_);
}

void String::reserve(unsigned needed)
{
    if (needed <= capacity_)
        return;
    // Grow geometrically so that repeated appends stay linear.
    unsigned capacity = capacity_ > kMaxLength / 2 ? kMaxLength : capacity_ * 2;
    if (capacity < needed)
        capacity = needed;
    char *block = static_cast<char *>(std::malloc(capacity + 1u));
    if (block == nullptr)
        throw std::bad_alloc();
    std::memcpy(block, data_, length_ + 1u);
    if (data_ != inline_) {
        wipe(data_, capacity_ + 1u);
        std::free(data_);
    } else {
        wipe(inline_, sizeof inline_);
    }
    data_ = block;
    capacity_ = capacity;
}

void String::set(const char *text, unsigned length)
{
    reserve(length);
    std::memmove(data_, text, length);
    if (length < length_)
        wipe(data_ + length, length_ - length);
    length_ = length;
    data_[length_] = '\0';
}

String &String::operator=(const String &other)
{
    if (this != &other)
        set(other.data_, other.length_);
    return *this;
}

String &String::assign(const char *text)
{
    if (text == nullptr)
        text = "";
    set(text, checkedLength(std::strlen(text)));
    return *this;
}

String &String::append(const String &other)
{
    if (other.length_ > kMaxLength - length_)
        throw std::bad_alloc();
    unsigned added = other.length_;
    reserve(length_ + added);
    // other may be this string: its data is still valid after reserve copied it.
    std::memmove(data_ + length_, other.data_, added);
    length_ += added;
    data_[length_] = '\0';
    return *this;
}

int String::find(const String &what, int start) const noexcept
{
    unsigned from = start < 0 ? 0u : static_cast<unsigned>(start);
    if (from > length_ || what.length_ > length_ - from)
        return -1;
    if (what.length_ == 0)
        return static_cast<int>(from);
    const char first = what.data_[0];
    const unsigned last = length_ - what.length_;
    for (unsigned i = from; i <= last; ++i) {
        const void *hit = std::memchr(data_ + i, first, last - i + 1u);
        if (hit == nullptr)
            return -1;
        i = static_cast<unsigned>(static_cast<const char *>(hit) - data_);
        if (std::memcmp(data_ + i, what.data_, what.length_) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

String String::substr(int pos, int count) const
{
    String part;
    if (pos < 0 || static_cast<unsigned>(pos) >= length_)
        return part;
    unsigned available = length_ - static_cast<unsigned>(pos);
    unsigned taken = count < 0 || static_cast<unsigned>(count) > available
                         ? available
                         : static_cast<unsigned>(count);
    part.set(data_ + pos, taken);
    return part;
}

String &String::toUpper() noexcept
{
    for (unsigned i = 0; i < length_; ++i) {
        if (data_[i] >= 'a' && data_[i] <= 'z')
            data_[i] = static_cast<char>(data_[i] - 'a' + 'A');
    }
    return *this;
}

CharStar String::c_str() const
{
    return CharStar(data_, length_);
}

} // namespace VRX
