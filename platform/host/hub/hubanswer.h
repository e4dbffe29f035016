/*
 * The hub's answer: the rows of one query as XML.
 *
 *   <?xml version="1.0" encoding="UTF-8"?>
 *   <answer>
 *   <columns><name>NODE</name><name>HOSTADDR</name></columns>
 *   <row><c>hostA:WV</c><c>ip.pipe:#10.1.2.3[1918]&lt;NM&gt;hostA&lt;/NM&gt;</c></row>
 *   </answer>
 *
 * The columns element names the selected columns once, in order; each row holds one c cell
 * per column. A cell's value is its character data, escaped, so a value is always text, even
 * when it looks like markup (the HOSTADDR value above). A value that XML cannot carry (a
 * control character, bytes that are not UTF-8) is sent as <c enc="hex">, the bytes in
 * hexadecimal. An empty value is an empty cell.
 *
 * Children of a value. A value that is itself well-formed markup, such as
 * "ip.pipe:#10.1.2.3[1918]<NM>hostA</NM>", has children: the elements at the top level of
 * that markup, read as the content of an element. The value of child NM is the text inside it
 * ("hostA"). A value that is not well-formed markup has no children.
 *
 * The parsers are pure functions of the answer text, so tests and fuzzers can drive them.
 * Their failures are the AnswerStatus values, none of them 5.
 */
#ifndef PLATFORM_HOST_HUB_HUBANSWER_H
#define PLATFORM_HOST_HUB_HUBANSWER_H

#include <string>
#include <string_view>

namespace hub {

/* Writes an answer into `out`, replacing what it held. */
class AnswerWriter {
public:
    explicit AnswerWriter(std::string &out);

    /* The selected column names, once, before any row. */
    void begin(const char *const *columnNames, std::size_t count);
    void beginRow() { out_.append("<row>"); }
    void cell(const unsigned char *value, std::size_t length);
    void endRow() { out_.append("</row>\n"); }
    void end() { out_.append("</answer>\n"); }

private:
    std::string &out_;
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
