/*
 * The one reader of an answer (hubanswer.h), for its parsers: fed the answer's bytes piece by
 * piece in order, in any split down to one byte, it tells what the answer holds as soon as
 * each line is whole (the head, each row's cells) and, at the end, whether the bytes were one
 * complete answer. A whole answer read in one piece gives what any split of it gives.
 *
 * Only the bytes of the line not yet whole are kept between pieces; the rest is read where
 * it was handed in. Every read is bounded by the bytes at hand.
 */
#ifndef PLATFORM_HUB_ANSWER_HUBANSWERREAD_H
#define PLATFORM_HUB_ANSWER_HUBANSWERREAD_H

#include "platform/hub/core/hubstatus.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hub::answer
{

/* What an answer holds, told part by part and in order by an AnswerReader. The views are
 * valid only during the call. */
class AnswerParts
{
public:
    virtual ~AnswerParts() = default;
    /* The head: the columns' names, and the rows it says follow (0 when it does not say).
     * `consumed` is the number of the answer's bytes up to the head's end. */
    virtual void head(const std::vector<std::string> &names, std::uint64_t rowsHint,
                      std::uint64_t consumed) = 0;
    /* A row begins: its number from 1. One cell() per column follows. */
    virtual void row(std::uint64_t number) = 0;
    virtual void cell(std::string_view bytes) = 0;
};

class AnswerReader
{
public:
    explicit AnswerReader(AnswerParts &parts) : parts_(parts) {}

    /* Reads the answer's next bytes. Once the bytes are no answer (what is wrong does not
     * depend on bytes still to come), reading stops and further bytes are ignored. Throws
     * std::bad_alloc when the bytes of a part not yet whole cannot be kept. */
    void feed(std::string_view bytes) { read(bytes, true); }

    /* Once, after the last bytes (which may be given here): ok when all the bytes were one
     * complete answer, its trailer counting the rows that came (queryStatus() then tells the
     * query's outcome); otherwise kAnswerMalformed saying why, the same for any split. */
    hx::Status finish(std::string_view lastBytes = std::string_view());

    /* After the head: the number of its columns. */
    bool hasHead() const { return hasHead_; }
    std::size_t columns() const { return names_.size(); }
    /* After finish() was ok: what the trailer says of the query. */
    std::uint64_t queryStatus() const { return queryStatus_; }
    const std::string &queryMessage() const { return queryMessage_; }
    /* The bytes kept of the part not yet whole. */
    std::size_t unread() const { return tail_.size(); }

private:
    /* The line the reading expects next. */
    enum class Part { Magic, Head, Names, Rows, End };

    void read(std::string_view bytes, bool keepRest);
    /* Reads the whole lines at the start of `bytes`; returns how many bytes they took. */
    std::size_t readLines(std::string_view bytes);
    /* One line, its line end left out. */
    void readLine(std::string_view line);
    void readHead(std::string_view line);
    void readNames(std::string_view line);
    void readRow(std::string_view line);
    void readTrailer(std::string_view line);
    /* Whether `bytes` begin with the answer's magic; stops the reading when they cannot. */
    bool magicAt(std::string_view bytes);
    /* The next cell of `line` from `at`, unescaped, in `cell` (a view of the line, or of
     * scratch_); `at` moves past it and its separator, and `last` tells whether the line
     * ended with it. False, with the reading stopped, for a cell that is no cell. */
    bool nextCell(std::string_view line, std::size_t &at, std::string_view &cell, bool &last);
    void stop(const std::string &why);
    /* Why the bytes are no answer when they end with the reading in `part`. */
    const char *whyCut() const;

    AnswerParts &parts_;
    Part part_ = Part::Magic;
    bool stopped_ = false;
    hx::Status outcome_;
    std::string tail_; /* the bytes of the line not yet whole */
    std::uint64_t consumed_ = 0;
    std::string scratch_; /* a cell unescaped */

    std::uint64_t declaredColumns_ = 0;
    std::uint64_t rowsHint_ = 0;
    std::vector<std::string> names_;
    bool hasHead_ = false;
    std::uint64_t rows_ = 0;
    std::uint64_t queryStatus_ = 0;
    std::uint64_t trailerRows_ = 0;
    std::string queryMessage_;
};

/* kAnswerMalformed: "not a complete answer", and `why`. */
hx::Status notAnAnswer(const std::string &why);

/* kAnswerMalformed saying that the query whose answer it is failed, as the trailer says. */
hx::Status queryFailed(const AnswerReader &reader);

} // namespace hub::answer

#endif
