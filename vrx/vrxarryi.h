/*
 * VRX::Array: the deployment library's growable array of T.
 *
 * Invariants: size <= capacity; the block always holds capacity live, default-constructed
 * T (array new / array delete); values enter slots only by T's copy assignment, and a slot
 * at or beyond size keeps what it last held. Growth is exact: an operation asks for just
 * the capacity it needs. Index and count arithmetic never wraps: a request that would need
 * more than 2^32 - 1 elements fails its bounds check (insert, remove) or throws
 * std::bad_alloc (append, grow), and the array is left unchanged.
 *
 * Elements passed to append, prepend and insert must not be elements of the same array.
 */
#ifndef VRX_VRXARRYI_H
#define VRX_VRXARRYI_H

#include <cstdint>
#include <cstdio>
#include <new>

#pragma GCC visibility push(default)

namespace VRX {

/* Thrown by the bounds checks; its text is "line: <line>, file: <file>". */
class IndexOutOfBoundsException {
public:
    IndexOutOfBoundsException(int line, const char *file)
    {
        std::snprintf(m_text, sizeof m_text, "line: %d, file: %s", line, file);
    }
    ~IndexOutOfBoundsException() {}

    const char *getText() const { return m_text; }

private:
    char m_text[512];
};

/* target[i] = source[i] by copy assignment, for i in [0, count). */
template <class T>
void CopyMem(T *target, const T *source, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i)
        target[i] = source[i];
}

template <class T>
class Array {
public:
    Array() : m_data(new T[kInitialCapacity]), m_size(0), m_capacity(kInitialCapacity) {}

    /* n present default elements, capacity n + 10. */
    explicit Array(std::uint32_t n) : m_data(0), m_size(0), m_capacity(0)
    {
        if (n > kMaxCount - kSizedExtraCapacity)
            throw std::bad_alloc();
        m_data = new T[n + kSizedExtraCapacity];
        m_size = n;
        m_capacity = n + kSizedExtraCapacity;
    }

    Array(const Array &other) : m_data(0), m_size(0), m_capacity(0) { init(other); }

    ~Array() { delete[] m_data; }

    Array &operator=(const Array &other)
    {
        if (m_data == other.m_data)
            return *this;
        T *old = m_data;
        init(other); /* replaces the block only once the copy is complete */
        delete[] old;
        return *this;
    }

    void clear()
    {
        T *fresh = new T[kInitialCapacity];
        delete[] m_data;
        m_data = fresh;
        m_size = 0;
        m_capacity = kInitialCapacity;
    }

    std::uint32_t getCapacity() const { return m_capacity; }
    std::uint32_t getSize() const { return m_size; }
    const T *getData() const { return m_data; }

    void reserveCapacity(std::uint32_t n)
    {
        if (n <= m_capacity)
            return;
        T *fresh = new T[n];
        try {
            CopyMem(fresh, m_data, m_size);
        } catch (...) {
            delete[] fresh;
            throw;
        }
        T *old = m_data;
        m_data = fresh;
        m_capacity = n;
        delete[] old;
    }

    void grow(std::uint32_t n)
    {
        std::uint32_t needed = sumOrThrow(m_size, n);
        if (needed >= m_capacity)
            reserveCapacity(needed);
        m_size = needed;
    }

    const T &operator[](std::uint32_t i) const
    {
        if (i >= m_size)
            boundsFailure(kLineConstIndex);
        return m_data[i];
    }

    T &operator[](std::uint32_t i)
    {
        if (i >= m_size)
            boundsFailure(kLineIndex);
        return m_data[i];
    }

    void append(const T &element)
    {
        reserveCapacity(sumOrThrow(m_size, 1));
        m_data[m_size] = element;
        ++m_size;
    }

    void append(const T *elements, std::uint32_t n)
    {
        reserveCapacity(sumOrThrow(m_size, n));
        CopyMem(m_data + m_size, elements, n);
        m_size += n;
    }

    void prepend(const T &element) { prepend(&element, 1); }
    void prepend(const T *elements, std::uint32_t n) { insert(0, elements, n); }

    void insert(std::uint32_t i, const T &element) { insert(i, &element, 1); }

    void insert(std::uint32_t i, const T *elements, std::uint32_t n)
    {
        if (i > m_size || n > kMaxCount - m_size)
            boundsFailure(kLineInsert);
        reserveCapacity(m_size + n);
        if (i < m_size)
            shift(i + n, i, m_size - i);
        CopyMem(m_data + i, elements, n);
        m_size += n;
    }

    void remove(std::uint32_t i) { remove(i, 1); }

    void remove(std::uint32_t i, std::uint32_t n)
    {
        if (i > m_size || n > m_size - i)
            boundsFailure(kLineRemove);
        if (n < m_size - i)
            shift(i, i + n, m_size - i - n);
        m_size -= n;
    }

private:
    static const std::uint32_t kInitialCapacity = 8;
    static const std::uint32_t kSizedExtraCapacity = 10;
    static const std::uint32_t kMaxCount = 0xFFFFFFFFu;
    static const int kLineConstIndex = 247;
    static const int kLineIndex = 259;
    static const int kLineInsert = 305;
    static const int kLineRemove = 331;

    static void boundsFailure(int line)
    {
        static const char kFile[] = "..//vrxarryi";
        std::printf("IndexOutOfBoundsException %s:%d\n", kFile, line);
        throw IndexOutOfBoundsException(line, kFile);
    }

    static std::uint32_t sumOrThrow(std::uint32_t a, std::uint32_t b)
    {
        if (b > kMaxCount - a)
            throw std::bad_alloc();
        return a + b;
    }

    /* Takes the other's capacity, size and elements into a new block. It releases nothing:
     * operator= releases the block it replaces once this has succeeded, so a failed
     * allocation or copy leaves the array as it was. */
    void init(const Array &other)
    {
        T *fresh = new T[other.m_capacity];
        try {
            CopyMem(fresh, other.m_data, other.m_size);
        } catch (...) {
            delete[] fresh;
            throw;
        }
        m_data = fresh;
        m_capacity = other.m_capacity;
        m_size = other.m_size;
    }

    /* Assigns count elements from source positions to target positions, in the order that
     * keeps overlapping ranges intact. No bounds check. */
    void shift(std::uint32_t target, std::uint32_t source, std::uint32_t count)
    {
        if (target < source) {
            for (std::uint32_t k = 0; k < count; ++k)
                m_data[target + k] = m_data[source + k];
        } else if (target > source) {
            for (std::uint32_t k = count; k > 0; --k)
                m_data[target + k - 1] = m_data[source + k - 1];
        }
    }

    T *m_data;
    std::uint32_t m_size;
    std::uint32_t m_capacity;
};

} // namespace VRX

#pragma GCC visibility pop

#endif /* VRX_VRXARRYI_H */
