/*
 * The hub's answer: the rows of one query as XML.
 *
 *   <?xml version="1.0" encoding="UTF-8"?>
 *   <answer rows="2">
 *   <columns><name>NODE</name><name>HOSTADDR</name></columns>
 *   <r>hostA:WV<TAB>ip.pipe:#10.1.2.3[1918]&lt;NM&gt;hostA&lt;/NM&gt;</r>
 *   <h>686f737442<TAB>0a</h>
 *   </answer>
 *
 * (<TAB> stands for one tab character.) The rows attribute, which may be left out, says how
 * many rows follow, so that a reader can make room for them at once; it is only a hint, and
 * the rows themselves count. The columns element names the selected columns once, in order.
 * Each r element is one row: its character data is the row's cells in column order,
 * separated by tabs, every cell present, so a row of n columns holds n - 1 tabs and an empty
 * cell is no text at all. A cell is its value with & < > escaped, so a
 * value is always text, even when it looks like markup (the HOSTADDR value above). A row
 * with a value that character data cannot carry unchanged (a control character, tab, line
 * feed and carriage return included; bytes that are not UTF-8) is sent as an h element
 * instead, every cell of it in hexadecimal, the cells again separated by tabs. Rows as
 * character data keep the answer small and quick to parse: no attributes to normalise,
 * one run of text per row.
 *
 * Children of a value. A value that is itself well-formed markup, such as
 * "ip.pipe:#10.1.2.3[1918]<NM>hostA</NM>", has children: the elements at the top level of
 * that markup, read as the content of an element. The value of child NM is the text inside it
 * ("hostA"). A value that is not well-formed markup has no children.
 *
 * The parsers are pure functions of the answer text, so tests and fuzzers can drive them.
 * Their failures are the AnswerStatus values, none of them 5.
 */
#ifndef PLATFORM_HUB_HUBANSWER_H
#define PLATFORM_HUB_HUBANSWER_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace hub {

/* A growable byte buffer on malloc/realloc, for pieces read back by offset.
 * Throws std::bad_alloc when memory runs out. */
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { std::free(data_); }
    ByteBuffer(const ByteBuffer &) = delete;
    ByteBuffer &operator=(const ByteBuffer &) = delete;

    /* Room for `n` more bytes at end(); commit what was written with setEnd(). */
    char *room(std::size_t n);
    void setEnd(char *end) { size_ = static_cast<std::size_t>(end - data_); }
    char *end() { return data_ + size_; }
    const char *data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

/* Bytes kept in blocks that never move, each piece written whole into one block: growing it
 * copies nothing, and every page is touched once. Throws std::bad_alloc when memory runs
 * out. */
class BlockBuffer {
public:
    BlockBuffer() = default;
    ~BlockBuffer();
    BlockBuffer(const BlockBuffer &) = delete;
    BlockBuffer &operator=(const BlockBuffer &) = delete;

    /* Room for a piece of up to `n` bytes; keep what was written with keep(). */
    char *room(std::size_t n);
    /* Keeps the bytes written from the last room() up to `end`; returns them. */
    std::string_view keep(char *end);
    /* The bytes kept, in all blocks. */
    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t kFirstBlock = std::size_t{1} << 16;
    static constexpr std::size_t kLargestBlock = std::size_t{1} << 22;

    std::vector<char *> blocks_;
    char *at_ = nullptr;    /* where the next piece goes, in the last block */
    char *limit_ = nullptr; /* the end of the last block */
    std::size_t nextBlock_ = kFirstBlock;
    std::size_t size_ = 0;
};

/* Writes the parts of an answer for a fixed list of columns. */
class AnswerWriter {
public:
    AnswerWriter(const char *const *columnNames, std::size_t count);

    /* The declaration, the answer's start (with the number of rows that follow, when
     * `rows` is not kRowsUnknown) and the columns element. */
    static constexpr std::size_t kRowsUnknown = static_cast<std::size_t>(-1);
    void appendHead(std::string &out, std::size_t rows = kRowsUnknown) const;
    /* One row of `count` values. */
    void appendRow(std::string &out, const unsigned char *const *values,
                   const std::size_t *lengths) const;
    /* One row, kept whole in one block of `out`; returns its text. */
    std::string_view appendRow(BlockBuffer &out, const unsigned char *const *values,
                               const std::size_t *lengths) const;
    static void appendEnd(std::string &out) { out.append("</answer>\n"); }

private:
    /* The most bytes one row of these lengths can take. */
    std::size_t rowBudget(const std::size_t *lengths) const;
    /* Writes the row at `out`, which has rowBudget() bytes of room; returns its end. */
    char *writeRow(char *out, const unsigned char *const *values, const std::size_t *lengths) const;

    std::vector<std::string> names_;
};

/* Builds an answer from rows that arrive in insertion order, and writes them ordered by
 * their first value (bytewise), rows with equal first values kept in arrival order. The rows
 * are written once as they come and copied once, in order, into the answer. */
class OrderedAnswerBuilder {
public:
    OrderedAnswerBuilder(const char *const *columnNames, std::size_t count);

    void addRow(const unsigned char *const *values, const std::size_t *lengths);
    /* Writes the finished answer into `answer`; the builder is spent. */
    void finish(std::string &answer);

private:
    AnswerWriter writer_;
    BlockBuffer text_; /* every row as it arrived */
    ByteBuffer keys_;  /* first values, one after another */
    std::vector<std::string_view> rows_; /* the text of each row, in text_ */
    std::vector<std::size_t> keyStarts_; /* where each row's key starts in keys_ */
    bool ordered_ = true; /* rows arrived already in answer order */
};

enum AnswerStatus : int {
    kAnswerOk = 0,
    kAnswerMalformed = 1,   /* not a well-formed answer, or truncated */
    kAnswerMismatch = 2,    /* rows or columns not of the asked number of columns */
    kAnswerNoMemory = 3,
    kAnswerBadArgument = 4, /* a null text or out-parameter, or fewer than one column */
};

/* Parses `answer` into a row-major array of *rows x columns malloc'ed texts, the array itself
 * malloc'ed; the caller frees every text and then the array. No rows: *rows 0 and *values
 * null. On failure *rows is 0, *values null and nothing is left allocated; `error` (when not
 * null) says why. */
int parseAnswerIntoArray(std::string_view answer, int columns, int *rows, char ***values,
                         std::string *error = nullptr);

/* Finds the value of child `child` of the first value of column `element`. kAnswerOk with
 * *value a malloc'ed text, or null when the answer has no such column, no row, or the value
 * has no such child; any failure leaves *value null. */
int parseChildValue(std::string_view answer, const char *element, const char *child,
                    char **value, std::string *error = nullptr);

} // namespace hub

#endif
