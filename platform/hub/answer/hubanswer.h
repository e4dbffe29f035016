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
 * Their failures carry the answer codes of hubstatus.h; a text of no data (a null pointer) is
 * kAnswerBadArgument, with the outputs cleared as on every failure.
 */
#ifndef PLATFORM_HUB_ANSWER_HUBANSWER_H
#define PLATFORM_HUB_ANSWER_HUBANSWER_H

#include "platform/hub/core/hubbuffers.h"
#include "platform/hub/core/hubrows.h"
#include "platform/hub/core/hubstatus.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hub
{

/* Writes the parts of an answer for a fixed list of columns. */
class AnswerWriter
{
public:
    AnswerWriter(const char *const *columnNames, std::size_t count);

    /* The declaration, the answer's start (with the number of rows that follow, unless it is
     * RowsHint::kUnknown) and the columns element. */
    void writeHead(ByteBuffer &out, std::size_t rows) const;
    /* One row: a value for each column. */
    void writeRow(ByteBuffer &out, const std::string_view *values) const;
    static void writeEnd(ByteBuffer &out) { out.append("</answer>\n"); }

    /* The bytes of `rows` rows whose values, `valueBytes` bytes in all, need no escaping. */
    std::size_t rowsSize(std::size_t rows, std::size_t valueBytes) const;

private:
    /* The most bytes one row of these values can take. */
    std::size_t rowBudget(const std::string_view *values) const;

    std::vector<std::string> names_;
};

/* Writes the rows it receives as one whole answer into `out`; finish() writes its end. */
class AnswerSink : public RowSink
{
public:
    AnswerSink(const char *const *columnNames, std::size_t count, ByteBuffer &out);

    hx::Status begin(const RowsHint &hint) override;
    hx::Status row(const std::string_view *values) override;
    /* Once, after the last row. */
    void finish() { AnswerWriter::writeEnd(out_); }

private:
    AnswerWriter writer_;
    ByteBuffer &out_;
};

/* Parses `answer` into a row-major array of *rows x columns malloc'ed texts, the array itself
 * malloc'ed; the caller frees every text and then the array. No rows: *rows 0 and *values
 * null. On failure (an answer code) *rows is 0, *values null and nothing is left allocated. */
hx::Status parseAnswerIntoArray(std::string_view answer, int columns, int *rows, char ***values);

/* Finds the value of child `child` of the first value of column `element`. Ok with *value a
 * malloc'ed text, or null when the answer has no such column, no row, or the value has no
 * such child; any failure (an answer code) leaves *value null. */
hx::Status parseChildValue(std::string_view answer, const char *element, const char *child,
                           char **value);

} // namespace hub

#endif
