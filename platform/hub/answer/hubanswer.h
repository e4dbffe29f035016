/*
 * The hub's answer: the rows of one query, written once as they come and read in one pass,
 * as a text (docs/wire-format.md has the format with an example; hubanswerformat.h its bytes):
 *
 *   head     HXA2 TAB columns TAB rows hint (0 not known, else the rows that follow plus one) LF
 *   names    each column's name, a TAB between two, LF (only when there are columns)
 *   row      each cell, a TAB between two, LF
 *   trailer  \. TAB status TAB rows TAB message LF
 *
 * Values are escaped (\\ \n \t \r \xHH) so that a line holds no TAB but its separators, no
 * LF and no NUL; a value ends at its first NUL. Rows come in the order they are written, the
 * hub's order (hubrows.h). The trailer ends the answer: its status is the query's outcome (0,
 * or the request status of a failure that came after the head) and its row count is the
 * number of rows before it, so a reader tells a complete answer from one cut short. An answer
 * that failed before its columns were known has no columns.
 *
 * The parsers are pure functions of the answer's text, so tests and fuzzers can drive them.
 * Their failures carry the answer codes of hubstatus.h; an answer of no data (a null pointer)
 * is kAnswerBadArgument, with the outputs cleared as on every failure.
 */
#ifndef PLATFORM_HUB_ANSWER_HUBANSWER_H
#define PLATFORM_HUB_ANSWER_HUBANSWER_H

#include "platform/hub/core/hubbuffers.h"
#include "platform/hub/core/hubrows.h"
#include "platform/hub/core/hubstatus.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hub
{

/* Where an answer's bytes go as they are written, piece after piece, in order: a server
 * forwards each piece to its client. A failure stops the query that writes them. */
class AnswerChunks
{
public:
    virtual ~AnswerChunks() = default;
    virtual hx::Status write(std::string_view bytes) = 0;
    /* The bytes of `chunk`, as write() takes them; `chunk` is left empty for the next ones.
     * A sink that keeps the bytes may take the buffer itself and leave one of its own. */
    virtual hx::Status take(ByteBuffer &chunk)
    {
        hx::Status status = write(chunk.view());
        chunk.clear();
        return status;
    }
};

/* Writes one answer for a fixed list of columns; as a RowSink it takes the rows of a query.
 * The bytes gather in `buffer`. Without `chunks`, the whole answer stays there; with it, the
 * bytes are handed on whenever at least `chunkBytes` have gathered, and at the end, so that
 * the buffer stays small. Throws std::bad_alloc when memory runs out. */
class AnswerWriter : public RowSink
{
public:
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 16;
    /* Room past a chunk's bytes for the row that fills it. */
    static constexpr std::size_t kChunkSlackBytes = std::size_t{1} << 12;

    AnswerWriter(const char *const *columnNames, std::size_t count, ByteBuffer &buffer,
                 AnswerChunks *chunks = nullptr, std::size_t chunkBytes = kChunkBytes);

    /* The head; the hint's rows, when known, are written as the rows hint. */
    hx::Status begin(const RowsHint &hint) override;
    /* One row: a value for each column. */
    hx::Status row(const std::string_view *values) override;
    /* Once, last: the head if begin() was not called, then the trailer with `outcome` (ok, or
     * the failure that ended the query, its message carried too), and the rest handed on. */
    hx::Status end(const hx::Status &outcome);

    std::size_t rows() const { return rows_; }

    /* The time spent handing the bytes on to the chunks (the reader's, to the writer). */
    std::chrono::steady_clock::duration waited() const override { return waited_; }

private:
    hx::Status flushIfFull();
    hx::Status handOn();

    std::vector<std::string> names_;
    ByteBuffer &out_;
    AnswerChunks *chunks_;
    std::size_t chunkBytes_;
    std::size_t rows_ = 0;
    bool begun_ = false;
    std::chrono::steady_clock::duration waited_{};
};

/* An answer read into a value array as its bytes come, piece by piece in any split, so that
 * a large answer's bytes need not be kept beside its cells. The array, the outcomes and the
 * messages are parseAnswerIntoArray's (below), which is this read in one piece. */
class AnswerCells
{
public:
    static constexpr std::size_t kSizeUnknown = static_cast<std::size_t>(-1);

    /* `columns`: the number of columns of the array; 0 takes the answer's own. `answerBytes`:
     * the size of the whole answer when it is known, which bounds the room made at once for
     * the rows its head announces. Throws std::bad_alloc. */
    explicit AnswerCells(int columns = 0, std::size_t answerBytes = kSizeUnknown);
    ~AnswerCells();
    AnswerCells(const AnswerCells &) = delete;
    AnswerCells &operator=(const AnswerCells &) = delete;

    /* The answer's next bytes. Cells that cannot be had for want of memory are no failure
     * here: take() reports it. Throws std::bad_alloc when the bytes of a part not yet whole
     * cannot be kept. */
    void feed(std::string_view bytes);
    /* Once, after the last bytes (which may be given here). Cells that no take() can hand
     * over (the answer is not a complete, successful one) are released at once. */
    void finish(std::string_view lastBytes = std::string_view());
    /* After finish(): what parseAnswerIntoArray gives for `columns` columns; when ok, the
     * array is handed over, the caller its owner. Cells are handed over once: another
     * take() of the same columns fails (kAnswerBadArgument). */
    hx::Status take(int columns, int *rows, char ***values);
    /* Whether cells were dropped for want of memory (or for being more than a value array
     * counts): a take() of the answer's number of columns then says kAnswerNoMemory. */
    bool outOfMemory() const;
    /* The answer's own number of columns; 0 before its head. */
    std::size_t columns() const;
    /* The bytes kept of the part not yet whole. */
    std::size_t unread() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/* What the trailer of a whole answer says: ok; its status and message when the query failed
 * after the head; kAnswerMalformed (an answer code) when `answer` is not a complete answer. */
hx::Status answerOutcome(std::string_view answer);

/* Parses `answer` into a row-major array of *rows x columns malloc'ed texts, the array itself
 * malloc'ed; the caller frees every text and then the array. A cell is a text: it ends at
 * its first NUL. No rows: *rows 0 and *values null. On failure (an answer code) *rows is 0,
 * *values null and nothing is left allocated: kAnswerMalformed for bytes that are not a
 * complete answer (also one whose trailer says the query failed), kAnswerMismatch for a
 * complete answer of another number of columns, kAnswerNoMemory when memory runs out. */
hx::Status parseAnswerIntoArray(std::string_view answer, int columns, int *rows, char ***values);

/* Finds the value of child `child` of the first value of column `element`. Ok with *value a
 * malloc'ed text, or null when the answer has no such column, no row, or the value has no
 * such child; any failure (an answer code) leaves *value null.
 *
 * Children of a value. A value that is itself well-formed markup, such as
 * "ip.pipe:#10.1.2.3[1918]<NM>hostA</NM>", has children: the elements at the top level of
 * that markup, read as the content of an element. The value of child NM is the text inside it
 * ("hostA"), references decoded. A value that is not well-formed markup has no children, and
 * neither has markup with a DOCTYPE, a comment, a processing instruction, a CDATA section or
 * a namespace. */
hx::Status parseChildValue(std::string_view answer, const char *element, const char *child,
                           char **value);

} // namespace hub

#endif
