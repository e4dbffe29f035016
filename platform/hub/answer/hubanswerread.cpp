/*
 * Reads an answer line by line as its bytes arrive and hands the column names, rows and cells to
 * an AnswerParts object at once, holding back only a line that is not finished yet. read takes a
 * chunk, readLines cuts it at the line feeds, and part_ decides how readLine takes a line: head,
 * column names, rows or trailer. The first error goes through stop, after which no further line is
 * read. Parts are handed over before the trailer is seen, so they count only once finish returns
 * ok and queryStatus() is 0.
 */
#include "platform/hub/answer/hubanswerread.h"

#include "platform/hub/answer/hubanswerformat.h"
#include "platform/hub/answer/hubanswerscan.h"

#include <charconv>
#include <cstring>

namespace hub::answer
{

namespace
{

/* A decimal number of the format: digits only, as many as a 64-bit value takes. */
bool numberOf(std::string_view text, std::uint64_t &value)
{
    if (text.empty() || text.size() > kMaxNumberBytes || text[0] < '0' || text[0] > '9')
        return false;
    // Twenty digits can still be too many: 99999999999999999999 comes back as a range error. The
    // end test refuses text after the digits, as in "12a".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

/* The next field of a head or trailer line from `at`, up to a tab or the line's end; `at`
 * moves past its tab, or past the line's end (size + 1) when it was the last. Past the last
 * field there is none: an empty view. */
std::string_view fieldAt(std::string_view line, std::size_t &at)
{
    if (at > line.size())
        return std::string_view();
    const std::size_t tab = line.find(kCellSeparator, at);
    const std::size_t end = tab == std::string_view::npos ? line.size() : tab;
    const std::string_view field = line.substr(at, end - at);
    // For the line "3\t0" from 0, the first call leaves `at` at 2 and the second at 4, one past
    // the size. An `at` equal to the size still means one more field, an empty one; callers
    // compare the two to detect a missing or extra field.
    at = tab == std::string_view::npos ? line.size() + 1 : tab + 1;
    return field;
}

// Upper-case digits are taken too. A tab gives -1 like other non-digits, so a \x escape cannot run
// on into the next cell.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

hx::Status notAnAnswer(const std::string &why)
{
    return hx::Status(kAnswerMalformed, "not a complete answer: " + why);
}

// The query's own status appears only in the text here; answerOutcome returns it as the status
// itself.
hx::Status queryFailed(const AnswerReader &reader)
{
    return hx::Status(kAnswerMalformed, "the query failed with status " +
                                            std::to_string(reader.queryStatus()) + ": " +
                                            reader.queryMessage());
}

// Only records the failure: the caller must still return, and the loop in readLines ends on
// stopped_.
void AnswerReader::stop(const std::string &why)
{
    stopped_ = true;
    outcome_ = notAnAnswer(why);
}

// Needs the unfinished line still in tail_. An answer that ends after a whole row has an empty
// tail_ and also counts as cut in a row.
const char *AnswerReader::whyCut() const
{
    if (part_ != Part::Rows)
        return "no head";
    if (tail_.compare(0, kTrailerMarkLength, kTrailerMark) == 0)
        return "cut short in its trailer";
    return "cut short in a row";
}

// Compares as many bytes as there are, so "HX" passes for now while "HY" is refused at once,
// without waiting for a line end.
bool AnswerReader::magicAt(std::string_view bytes)
{
    const std::string_view magic(kMagic, kMagicLength);
    const std::size_t n = bytes.size() < kMagicLength ? bytes.size() : kMagicLength;
    if (bytes.substr(0, n) == magic.substr(0, n))
        return true;
    if (bytes.size() >= kMagicLength && bytes.substr(0, kMagicLength) == kFormerMagic)
        stop(std::string("the hub answered in format ") + kFormerMagic + ", and this host reads " +
             kMagic + ": the hub and the host are of different versions");
    else
        stop("no head");
    return false;
}

// Needs `at` no greater than the line's size, so an empty line is one empty cell. The cell is a
// view into the line or into scratch_, which the next escaped cell overwrites: whoever keeps it
// must copy it. False means stop was called.
bool AnswerReader::nextCell(std::string_view line, std::size_t &at, std::string_view &cell,
                            bool &last)
{
    const char *start = line.data() + at;
    const std::size_t left = line.size() - at;
    std::size_t end = firstSpecial(start, left);
    if (end == left || start[end] == kCellSeparator) {
        cell = std::string_view(start, end);
        last = end == left;
        at += end + 1;
        return true;
    }
    /* An escape, or a byte no text holds: the cell is unescaped into scratch_. */
    scratch_.assign(start, end);
    std::size_t i = end;
    for (;;) {
        if (i == left || start[i] == kCellSeparator)
            break;
        const char c = start[i];
        if (c == '\0') {
            stop("a NUL byte in a value");
            return false;
        }
        /* c is the escape: firstSpecial stops at nothing else inside a line. */
        if (i + 1 == left) {
            stop("an escape at the end of a value");
            return false;
        }
        // `left` runs to the end of the line, not of the cell, so a backslash just before a tab
        // arrives here with the tab as its kind and is refused by the default case.
        const char kind = start[i + 1];
        i += 2;
        switch (kind) {
        case '\\': scratch_.push_back('\\'); break;
        case 'n': scratch_.push_back('\n'); break;
        case 't': scratch_.push_back('\t'); break;
        case 'r': scratch_.push_back('\r'); break;
        case 'x': {
            const int high = i < left ? hexDigit(start[i]) : -1;
            const int low = i + 1 < left ? hexDigit(start[i + 1]) : -1;
            if (high < 0 || low < 0) {
                stop("an escape \\x without two hex digits");
                return false;
            }
            if (high == 0 && low == 0) {
                stop("an escaped NUL in a value");
                return false;
            }
            scratch_.push_back(static_cast<char>(high * 16 + low));
            i += 2;
            break;
        }
        default: stop("an escape that is none"); return false;
        }
        // For `a\tb`, scratch_ has "a" and the tab by now and i is 3; this adds "b" in one piece
        // and moves i to 4.
        const std::size_t plain = firstSpecial(start + i, left - i);
        scratch_.append(start + i, plain);
        i += plain;
    }
    cell = scratch_;
    last = i == left;
    at += i + 1;
    return true;
}

void AnswerReader::readHead(std::string_view line)
{
    std::size_t at = kMagicLength;
    if (line.size() < at || line.substr(0, at) != std::string_view(kMagic, kMagicLength) ||
        line.size() == at || line[at] != kCellSeparator) {
        stop("no head");
        return;
    }
    ++at;
    const std::string_view columns = fieldAt(line, at);
    const std::string_view hint = fieldAt(line, at);
    // After exactly two fields `at` is past the size; anything less means a third field.
    if (!numberOf(columns, declaredColumns_) || !numberOf(hint, rowsHint_) || at <= line.size()) {
        stop("no head");
        return;
    }
    // With no columns there is no names line, and readRow then refuses every line that is not a
    // trailer.
    part_ = declaredColumns_ > 0 ? Part::Names : Part::Rows;
    if (part_ == Part::Rows) {
        hasHead_ = true;
        // The hint is the row count plus one: 4 means 3 rows. The test keeps a hint of 0 from
        // wrapping round to a huge count.
        parts_.head(names_, rowsHint_ > 0 ? rowsHint_ - 1 : 0, consumed_);
    }
}

void AnswerReader::readNames(std::string_view line)
{
    std::size_t at = 0;
    for (bool last = false; !last;) {
        std::string_view name;
        if (!nextCell(line, at, name, last))
            return;
        if (names_.size() == declaredColumns_) {
            stop("more column names than its head counts");
            return;
        }
        names_.emplace_back(name);
    }
    if (names_.size() != declaredColumns_) {
        stop("fewer column names than its head counts");
        return;
    }
    hasHead_ = true;
    part_ = Part::Rows;
    parts_.head(names_, rowsHint_ > 0 ? rowsHint_ - 1 : 0, consumed_);
}

void AnswerReader::readRow(std::string_view line)
{
    if (names_.empty()) {
        stop("a row that is no row");
        return;
    }
    // The row is announced, numbered from 1, before its cells are checked, so a bad row can reach
    // the parts incomplete.
    parts_.row(++rows_);
    std::size_t at = 0;
    std::size_t cells = 0;
    for (bool last = false; !last;) {
        std::string_view cell;
        if (!nextCell(line, at, cell, last))
            return;
        // Checked before the cell is handed over, so the parts get no more cells in a row than
        // there are columns.
        if (++cells > names_.size()) {
            stop("a row of more cells than its columns");
            return;
        }
        parts_.cell(cell);
    }
    if (cells != names_.size())
        stop("a row of fewer cells than its columns");
}

void AnswerReader::readTrailer(std::string_view line)
{
    std::size_t at = kTrailerMarkLength;
    if (line.size() == at || line[at] != kCellSeparator) {
        stop("a trailer that is none");
        return;
    }
    ++at;
    const std::string_view status = fieldAt(line, at);
    const std::string_view rows = fieldAt(line, at);
    // The message field must be there even when empty: "\.\t0\t3\t" is a trailer, the same without
    // its last tab is not.
    if (!numberOf(status, queryStatus_) || !numberOf(rows, trailerRows_) || at > line.size()) {
        stop("a trailer that is none");
        return;
    }
    std::string_view message;
    bool last = false;
    if (!nextCell(line, at, message, last))
        return;
    if (!last) {
        stop("a trailer that is none");
        return;
    }
    queryMessage_.assign(message);
    part_ = Part::End;
}

void AnswerReader::readLine(std::string_view line)
{
    switch (part_) {
    case Part::Magic:
    case Part::Head: readHead(line); break;
    case Part::Names: readNames(line); break;
    case Part::Rows:
        if (line.compare(0, kTrailerMarkLength, kTrailerMark) == 0)
            readTrailer(line);
        else
            readRow(line);
        break;
    case Part::End: stop("bytes after its trailer"); break;
    }
}

// Returns the offset after the last whole line read; the bytes from there on are the caller's to
// keep.
std::size_t AnswerReader::readLines(std::string_view bytes)
{
    std::size_t at = 0;
    while (!stopped_ && at < bytes.size()) {
        if (part_ == Part::End) {
            stop("bytes after its trailer");
            break;
        }
        if (part_ == Part::Magic) {
            if (!magicAt(bytes.substr(at)))
                break;
            // Too short to judge: nothing is consumed, and the magic is compared again from its
            // first byte when more has come.
            if (bytes.size() - at < kMagicLength)
                break;
            part_ = Part::Head;
        }
        const void *lf = std::memchr(bytes.data() + at, kLineEnd, bytes.size() - at);
        if (!lf)
            break;
        const std::size_t end =
            static_cast<std::size_t>(static_cast<const char *>(lf) - bytes.data());
        // Counted before the line is read, so head receives the offset just after its own line or
        // the names line, where the rows begin.
        consumed_ += end + 1 - at;
        readLine(bytes.substr(at, end - at));
        at = end + 1;
    }
    return at;
}

// Without keepRest an unfinished line at the end of `bytes` is neither stored nor counted in
// consumed_.
void AnswerReader::read(std::string_view bytes, bool keepRest)
{
    if (stopped_ || bytes.empty())
        return;
    if (!tail_.empty()) {
        /* The line begun in earlier bytes is completed in the tail, which takes no more of
         * `bytes` than that line needs; the lines after it are read where they are. */
        const void *lf = std::memchr(bytes.data(), kLineEnd, bytes.size());
        const std::size_t take =
            lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - bytes.data()) + 1
               : bytes.size();
        // With "ab" in the tail and "c\nde\n" coming in, the tail becomes "abc\n" and "de\n" is
        // left in `bytes`.
        tail_.append(bytes.data(), take);
        bytes.remove_prefix(take);
        const std::size_t used = readLines(tail_);
        if (used < tail_.size()) {
            /* No line end yet (or the reading stopped): all of the bytes are in the tail. */
            if (stopped_)
                tail_.clear();
            return;
        }
        tail_.clear();
        if (stopped_ || bytes.empty())
            return;
    }
    const std::size_t used = readLines(bytes);
    if (!stopped_ && keepRest)
        tail_.assign(bytes.substr(used));
}

// A query that failed still gives an ok status here if its answer is whole; callers must look at
// queryStatus() as well.
hx::Status AnswerReader::finish(std::string_view lastBytes)
{
    /* The rest is kept, so that a line cut short is told apart from a trailer cut short. */
    read(lastBytes, true);
    hx::Status outcome = stopped_ ? outcome_ : hx::Status();
    // whyCut looks at tail_, so this comes before the tail is released. A trailer without its line
    // feed is still in the tail and counts as cut short.
    if (!stopped_ && part_ != Part::End)
        outcome = notAnAnswer(whyCut());
    std::string().swap(tail_);
    std::string().swap(scratch_);
    if (!outcome.ok())
        return outcome;
    if (queryStatus_ > 0xFFFFFFFFu)
        return notAnAnswer("a status past 32 bits");
    // Finds whole lines lost on the way, which leave every remaining line well-formed.
    if (trailerRows_ != rows_)
        return notAnAnswer("its trailer counts " + std::to_string(trailerRows_) + " rows, " +
                           std::to_string(rows_) + " came");
    return hx::Status();
}

} // namespace hub::answer
