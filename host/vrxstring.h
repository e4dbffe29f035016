/*
 * The deployment library's text types.
 *
 * VRX::String is a value type: copies are independent. Texts of up to
 * VRX::String::kInlineCapacity characters live inside the object, so copying or assigning
 * them allocates nothing. Positions and lengths are ints; find reports absence as -1.
 * An operation that needs memory and finds none (c_str and VRX::Util::parseReserved
 * among them) throws std::bad_alloc.
 */
#ifndef HOST_VRXSTRING_H
#define HOST_VRXSTRING_H

#pragma GCC visibility push(default)

namespace VRX
{

class String;

namespace Util
{
bool parseReserved(const String &reserved, String &level, String &build, String &os, String &arch,
                   String &date);
} // namespace Util

/* The text that String::c_str returns: converts to char*, valid while the holder lives,
 * released when it is destroyed. Short texts are held inline. Move-only. */
class CharStar
{
public:
    CharStar(CharStar &&other) noexcept;
    CharStar(const CharStar &) = delete;
    CharStar &operator=(const CharStar &) = delete;
    CharStar &operator=(CharStar &&) = delete;
    ~CharStar();

    operator char *() const noexcept { return text_; }

private:
    friend class String;
    CharStar(const char *text, unsigned length);

    static const unsigned kInlineSize = 32;
    char *text_;
    char inline_[kInlineSize];
};

class String
{
public:
    static const unsigned kInlineCapacity = 23; /* characters, terminator not counted */

    String() noexcept;
    String(const char *text); /* null is the empty text */
    String(const String &other);
    virtual ~String();

    String &operator=(const String &other);
    String &assign(const char *text); /* null is the empty text */
    String &append(const String &other);

    int length() const noexcept { return static_cast<int>(length_); }

    /* Position of the first occurrence of `what` at or after `start`, or -1. An empty
     * `what` is found at `start` when start <= length(). A negative start counts as 0. */
    int find(const String &what, int start = 0) const noexcept;

    /* Up to `count` characters from `pos`; a negative count means to the end. A position
     * outside the text gives the empty text. */
    String substr(int pos, int count) const;

    /* Converts ASCII lower-case letters to upper case, in place. */
    String &toUpper() noexcept;

    CharStar c_str() const;

private:
    /* Reads the text in place, where c_str would copy it for every row of a listing. */
    friend bool Util::parseReserved(const String &reserved, String &level, String &build,
                                    String &os, String &arch, String &date);

    void reserve(unsigned needed);
    void set(const char *text, unsigned length);

    char *data_; /* inline_ or a heap block of capacity_ + 1 bytes */
    unsigned length_;
    unsigned capacity_;
    char inline_[kInlineCapacity + 1];
};

namespace Util
{

/* Reads a reserved field "KEY=VALUE;KEY=VALUE;...". Succeeds when a field LVL has a value
 * of exactly two characters: `level` receives it, and build, os, arch and date receive the
 * values of BLD, OS, ARCH and DATE (empty when absent). A piece without '=' or with an
 * empty key makes it fail; empty pieces are skipped; the first field of a key counts. On
 * failure the outputs are left unchanged. The outputs may be one and the same string. */
bool parseReserved(const String &reserved, String &level, String &build, String &os, String &arch,
                   String &date);

} // namespace Util
} // namespace VRX

#pragma GCC visibility pop

#endif /* HOST_VRXSTRING_H */
