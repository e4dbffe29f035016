/*
 * Owners of the heap blocks that the module receives or builds, so that every path
 * releases them exactly once; deleteValuesArray, which releases the value arrays, is in
 * vrxcliowners.cpp.
 *
 *   vrxcli::ValueArray answer;                      // a value array of the host's parser
 *   int rc = answer.parse(response, 6);              // rows and count taken from the parser
 *   if (rc == 0 && answer.rows() > 0) use(answer.at(0, 2));
 *                                                    // released with deleteValuesArray
 *
 *   vrxcli::HeapText name;                           // a malloc'ed text of a host service
 *   parseChildValueFromSoapResponse("HOSTADDR", "NM", response, name.slot());
 */
#ifndef VRX_CLI_VRXCLIOWNERS_H
#define VRX_CLI_VRXCLIOWNERS_H

#include <cstdlib>
#include <cstring>

#include "host/hostsvc.h"
#include "vrx/cli/vrxcliutil.h"

namespace vrxcli
{

/* A flat heap array of `count` heap texts (value array, heading, output or parameter list),
 * released with deleteValuesArray. Whatever non-null array the host's parser hands back is
 * owned, also with a non-zero parse status, so no answer can leak. */
class ValueArray
{
public:
    ValueArray() noexcept = default;
    ValueArray(char **values, int count) noexcept : values_(values), count_(count) {}
    ~ValueArray() { release(); }
    ValueArray(const ValueArray &) = delete;
    ValueArray &operator=(const ValueArray &) = delete;

    /* Parses `response` into rows of `columns` values (row count 0 beforehand) and returns
     * the parser's status. */
    int parse(const char *response, int columns) noexcept
    {
        release();
        rows_ = 0;
        columns_ = columns;
        int rc = parseSoapResponseIntoArray(response, &rows_, columns, &values_);
        count_ = values_ != nullptr && rows_ > 0 ? rows_ * columns : 0;
        return rc;
    }

    /* The parser's row count; 0 when it handed back no array. */
    int rows() const noexcept { return values_ != nullptr ? rows_ : 0; }

    /* The value in `column` of `row`; an absent value reads as the empty text. */
    const char *at(int row, int column) const noexcept
    {
        const char *value = values_[row * columns_ + column];
        return value != nullptr ? value : "";
    }
    /* The writable value in `column` of `row`, or null. */
    char *mutableAt(int row, int column) const noexcept { return values_[row * columns_ + column]; }

    char **get() const noexcept { return values_; }
    /* The address the table service takes. */
    char ***address() noexcept { return &values_; }

    /* Releases the array now (deleteValuesArray with its count); later calls do nothing. */
    void release() noexcept
    {
        if (values_ != nullptr)
            deleteValuesArray(values_, count_);
        values_ = nullptr;
        count_ = 0;
        rows_ = 0;
    }

    /* Takes `values` with `count` entries, releasing what was held before. */
    void adopt(char **values, int count) noexcept
    {
        release();
        values_ = values;
        count_ = count;
    }

    /* Sets the number of entries that release() frees (for lists filled step by step). */
    void setCount(int count) noexcept { count_ = count; }

private:
    char **values_ = nullptr;
    int count_ = 0;
    int rows_ = 0;
    int columns_ = 0;
};

/* Heap copies of up to kMaxParams parameter texts for a message service, which so never sees
 * the caller's own texts; freed first to last when the scope ends. */
class ParamCopies
{
public:
    static const int kMaxParams = 5;

    ParamCopies() noexcept = default;
    ~ParamCopies()
    {
        for (int i = 0; i < count_; ++i)
            std::free(copies_[i]);
    }
    ParamCopies(const ParamCopies &) = delete;
    ParamCopies &operator=(const ParamCopies &) = delete;

    /* Appends a copy of `text` (null read as the empty text); false when memory runs out.
     * REQUIRES: !full(). */
    bool add(const char *text) noexcept
    {
        char *copy = strdup(text != nullptr ? text : "");
        if (copy == nullptr)
            return false;
        copies_[count_++] = copy;
        return true;
    }

    bool full() const noexcept { return count_ == kMaxParams; }
    int count() const noexcept { return count_; }
    char **list() noexcept { return copies_; }

private:
    char *copies_[kMaxParams] = {};
    int count_ = 0;
};

/* A malloc'ed text, released with free. */
class HeapText
{
public:
    HeapText() noexcept = default;
    explicit HeapText(char *text) noexcept : text_(text) {}
    ~HeapText() { std::free(text_); }
    HeapText(const HeapText &) = delete;
    HeapText &operator=(const HeapText &) = delete;

    /* The out-parameter of a service that delivers a text; must be empty beforehand. */
    char **slot() noexcept { return &text_; }
    const char *get() const noexcept { return text_; }
    explicit operator bool() const noexcept { return text_ != nullptr; }

private:
    char *text_ = nullptr;
};

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLIOWNERS_H */
