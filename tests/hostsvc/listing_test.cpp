/*
 * Checks the listing writer by rendering small grids of values in the table, CSV and JSON formats
 * and comparing the exact text. Most tests look a format up by name, pass it with a flat,
 * row-by-row array of values to a helper that writes into a memory stream, and compare the string
 * that comes back. Column sets and style options are passed in when a test needs other than the
 * defaults. The last two tests write to /dev/full instead, to see that a failed write is returned
 * and leaves its reason in errno.
 */
#include "platform/hostsvc/hxlisting.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

const std::vector<hx::ListingColumn> kColumns = {{"Name", "name"}, {"Product", "product"}};

/* The format of the table called `name`; the test stops when there is none. */
const hx::ListingFormat &formatNamed(const char *name)
{
    // The lookup returns a null pointer for a name it does not know. A reference cannot stand for
    // that, so the helper ends the process rather than return one.
    const hx::ListingFormat *format = hx::findListingFormat(name);
    if (format == nullptr) {
        ADD_FAILURE() << "no output format " << name;
        std::abort();
    }
    return *format;
}

/* The listing as text, written through a memory stream. */
std::string render(const hx::ListingFormat &format, const std::vector<const char *> &values,
                   hx::ListingStyle style = hx::ListingStyle(),
                   const std::vector<hx::ListingColumn> &columns = kColumns)
{
    // open_memstream allocates the buffer itself and keeps these two variables up to date only at
    // a flush or a close. The caller frees the buffer.
    char *data = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&data, &size);
    // The row count follows from the flat array: four values in two columns make two rows, and no
    // values make none. Values must therefore come in whole rows, since a remainder would be
    // dropped by the division.
    const long rows = static_cast<long>(values.size() / columns.size());
    EXPECT_EQ(hx::writeListing(out, format, columns, values.data(), rows, style), 0);
    // The stream is closed before data and size are read, because text may still be in its buffer
    // until then.
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

// "hostA:WV" has eight characters, so the first column is eight wide and two blanks follow it. The
// heading "Product" sets seven dashes for the second, but "WV" and "KP" end their lines with no
// blanks after them.
TEST(Listing, TableAlignsColumnsToTheWidestTextAndPadsNoLastColumn)
{
    EXPECT_EQ(render(formatNamed("table"), {"hostA:WV", "WV", "a", "KP"}), "Name      Product\n"
                                                                           "--------  -------\n"
                                                                           "hostA:WV  WV\n"
                                                                           "a         KP\n");
}

// In the second row a, \n, b and \x01 take 1 + 2 + 1 + 4 = 8 columns, which sets the width. The
// first name is five columns wide and so gets three blanks of padding plus the two between
// columns. A null value prints as an empty cell.
TEST(Listing, TableCountsCharactersNotBytesAndShowsControlsOnOneLine)
{
    /* "é" is two bytes, one column; a newline shows as \n and takes two. */
    EXPECT_EQ(render(formatNamed("table"), {"h\xc3\xa9llo", "x", "a\nb\x01", "y", nullptr, "z"}),
              "Name      Product\n"
              "--------  -------\n"
              "h\xc3\xa9llo     x\n"
              "a\\nb\\x01  y\n"
              "          z\n");
}

TEST(Listing, TableAlignsByDisplayWidth)
{
    // Each width is the number of terminal columns the shown text takes. The tab case counts as
    // "a\tb" with the tab written as two characters, hence 4.
    const struct {
        const char *value;
        std::size_t width;
    } cases[] = {
        {"ab", 2},
        {"\xe3\x83\x9b\xe3\x82\xb9", 4}, /* two East Asian wide characters */
        {"\xf0\x9f\x9a\x80", 2},         /* an emoji */
        {"e\xcc\x81", 1},                /* a combining accent takes none */
        {"\xef\xbc\xa1", 2},             /* a fullwidth letter */
        {"\xff\xfe", 2},                 /* bytes that are no UTF-8: one each */
        {"\xe3\x83", 2},                 /* a cut sequence */
        {"a\tb", 4},
    };
    const std::vector<hx::ListingColumn> columns = {{"V", "v"}, {"P", "p"}};
    for (const auto &tc : cases) {
        /* The second column starts two blanks after the widest cell of the first. */
        const std::string out =
            render(formatNamed("table"), {tc.value, "x", "", "y"}, hx::ListingStyle(), columns);
        // The second row has an empty first cell, so its line is the column's width in blanks, two
        // more, and then "y". The heading "V" is one wide and can never be the widest cell here,
        // as the smallest width tested is 1.
        const std::size_t pad = tc.width + 2;
        EXPECT_NE(out.find("\n" + std::string(pad, ' ') + "y\n"), std::string::npos)
            << tc.value << "\n"
            << out;
    }
}

// Here the whole output is compared, so the text shown and the width used for padding must agree.
// For "abc\x7fdef" the control character becomes four characters, which gives 3 + 4 + 3 = 10.
TEST(Listing, TableShowsMixedCellsAsTheyAreMeasured)
{
    /* Runs of plain characters next to controls, wide and combining characters and bytes that
     * are no UTF-8, at the start, in the middle and at the end of a cell. */
    const struct {
        // Some literals are split in two because a hex escape takes in as many hex digits as
        // follow it: "\x7fdef" in one piece would be read as a single escape.
        const char *value;
        const char *shown;
        std::size_t width;
    } cases[] = {
        {"abc\x7f"
         "def",
         "abc\\x7fdef", 10},
        {"x\ty\r\nz", "x\\ty\\r\\nz", 9},
        {"\x01"
         "a",
         "\\x01a", 5},
        {"ab\xe3\x83\x9b"
         "cd",
         "ab\xe3\x83\x9b"
         "cd",
         6},
        {"e\xcc\x81"
         "tude",
         "e\xcc\x81"
         "tude",
         5},
        {"ok\xff"
         "ok",
         "ok\xff"
         "ok",
         5},
        {"tail\xe3\x83", "tail\xe3\x83", 6},
        {"abc\xc3", "abc\xc3", 4},
        {"\xf0\x9f\x9a\x80!", "\xf0\x9f\x9a\x80!", 3},
        {"~ \x1f", "~ \\x1f", 6},
        {"0123456789012345678901234567890123456789\xc3\xa9",
         "0123456789012345678901234567890123456789\xc3\xa9", 41},
    };
    const std::vector<hx::ListingColumn> columns = {{"V", "v"}, {"P", "p"}};
    hx::ListingStyle style;
    // Without headings there is no rule either, so the output is just the two rows built in the
    // expected text.
    style.headings = false;
    for (const auto &tc : cases) {
        const std::string out =
            render(formatNamed("table"), {tc.value, "y", "", "z"}, style, columns);
        EXPECT_EQ(out, std::string(tc.shown) + "  y\n" + std::string(tc.width + 2, ' ') + "z\n")
            << tc.shown;
    }
}

TEST(Listing, TableStyleOptions)
{
    // With headings the first column is as wide as "Name", four. Once they are off the heading no
    // longer counts, the column shrinks to one, and "b" moves left; the indent of two stays before
    // each line.
    hx::ListingStyle style;
    style.rule = false;
    style.indent = 2;
    EXPECT_EQ(render(formatNamed("table"), {"a", "b"}, style), "  Name  Product\n  a     b\n");
    style.headings = false;
    EXPECT_EQ(render(formatNamed("table"), {"a", "b"}, style), "  a  b\n");
}

TEST(Listing, TableNeverCutsLongValues)
{
    /* The longer one is longer than the block the output is composed in: written whole, and
     * the next row padded to its width. */
    for (std::size_t length : {std::size_t{5000}, std::size_t{200000}}) {
        const std::string longName(length, 'n');
        const std::string out = render(formatNamed("table"), {longName.c_str(), "WV", "a", "KP"});
        EXPECT_NE(out.find(longName + "  WV\n"), std::string::npos) << length;
        // The short row holds "a" and then length - 1 blanks of padding plus the two between
        // columns, which is length + 1 blanks before "KP".
        EXPECT_NE(out.find("\na" + std::string(length + 1, ' ') + "KP\n"), std::string::npos)
            << length;
    }
}

// A comma, a double quote, a line feed or a carriage return makes a value quoted, and a quote
// inside is doubled. A leading blank does not, and an empty value is written as nothing between
// the separators.
TEST(Listing, CsvQuotesOnlyWhatNeedsItAndEndsLinesWithLf)
{
    EXPECT_EQ(render(formatNamed("csv"),
                     {"plain", "WV", "a,b", "say \"hi\"", "two\nlines", "cr\r", " lead", ""}),
              "Name,Product\n"
              "plain,WV\n"
              "\"a,b\",\"say \"\"hi\"\"\"\n"
              "\"two\nlines\",\"cr\r\"\n"
              " lead,\n");
}

TEST(Listing, CsvEndsLinesWithCrlfWhenAsked)
{
    hx::ListingStyle crlf;
    crlf.crlf = true;
    /* Only the line ends change: a CR or LF inside a value stays as it is, quoted. */
    EXPECT_EQ(render(formatNamed("csv"), {"two\nlines", "cr\r", "plain", ""}, crlf),
              "Name,Product\r\n"
              "\"two\nlines\",\"cr\r\"\r\n"
              "plain,\r\n");
    // The line end is independent of the headings: a data row alone still ends in CR LF.
    crlf.headings = false;
    EXPECT_EQ(render(formatNamed("csv"), {"a", "b"}, crlf), "a,b\r\n");
}

// A heading with a comma must be quoted too, or a reader would see two columns in the header and
// one in the row.
TEST(Listing, CsvHeadingsAreQuotedLikeValues)
{
    EXPECT_EQ(render(formatNamed("csv"), {"1"}, hx::ListingStyle(), {{"a,b", "x"}}),
              "\"a,b\"\n1\n");
}

// The object keys are the second member of each column, not the heading that table and CSV show.
// With no rows the array is closed on the same line, "[]".
TEST(Listing, JsonIsAnArrayOfObjectsKeyedByField)
{
    EXPECT_EQ(render(formatNamed("json"), {"hostA:WV", "WV", "b", "KP"}),
              "[\n"
              "  {\"name\": \"hostA:WV\", \"product\": \"WV\"},\n"
              "  {\"name\": \"b\", \"product\": \"KP\"}\n"
              "]\n");
    EXPECT_EQ(render(formatNamed("json"), {}), "[]\n");
}

TEST(Listing, JsonWritesVerdictColumnsAsBooleans)
{
    // A column with a third and fourth member is a verdict: the third is the value written as
    // true, the fourth the one written as false. The match is exact, so "y" and "Yes" give null.
    // The Name column has neither member, so its "Y" stays a string.
    const std::vector<hx::ListingColumn> columns = {{"Online", "online", "Y", "N"},
                                                    {"Name", "name"}};
    EXPECT_EQ(render(formatNamed("json"), {"Y", "Y", "N", "N", "y", "", "Yes", "x"},
                     hx::ListingStyle(), columns),
              "[\n"
              "  {\"online\": true, \"name\": \"Y\"},\n"
              "  {\"online\": false, \"name\": \"N\"},\n"
              "  {\"online\": null, \"name\": \"\"},\n"
              "  {\"online\": null, \"name\": \"x\"}\n"
              "]\n");
    /* Table and CSV show the values as they are. */
    EXPECT_EQ(render(formatNamed("csv"), {"Y", "a", "maybe", "b"}, hx::ListingStyle(), columns),
              "Online,Name\nY,a\nmaybe,b\n");
}

TEST(Listing, JsonEscapesEveryValue)
{
    // Bytes that are not valid UTF-8 become U+FFFD so that the JSON stays valid: two for the
    // overlong form and three for the surrogate, one for each byte. Valid multibyte text, the
    // slash and the HTML characters pass unchanged.
    const struct {
        const char *value;
        const char *json;
    } cases[] = {
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\n\r\t\x01\x1f", "\"\\n\\r\\t\\u0001\\u001f\""},
        {"<&'>", "\"<&'>\""},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"bad\xff", "\"bad\\ufffd\""},
        {"\xc3", "\"\\ufffd\""},                       /* cut sequence */
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},            /* overlong form */
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""}, /* surrogate */
        {"", "\"\""},
    };
    const std::vector<hx::ListingColumn> one = {{"V", "v"}};
    for (const auto &tc : cases)
        EXPECT_EQ(render(formatNamed("json"), {tc.value}, hx::ListingStyle(), one),
                  std::string("[\n  {\"v\": ") + tc.json + "}\n]\n")
            << tc.value;
}

TEST(Listing, FormatsAreFoundByTheirExactNames)
{
    // The lookup must return the entry of the list itself, as addresses are compared. Names match
    // by exact case and length, so "TABLE" and "json " with its blank find nothing.
    EXPECT_STREQ(hx::defaultListingFormat().name, "table");
    std::vector<std::string> names;
    for (const hx::ListingFormat &format : hx::listingFormats()) {
        names.push_back(format.name);
        EXPECT_EQ(hx::findListingFormat(format.name), &format) << format.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"table", "csv", "json"}));
    for (const char *name : {"TABLE", "Csv", "xml", "", "json "})
        EXPECT_EQ(hx::findListingFormat(name), nullptr) << name;
}

TEST(Listing, ReportsAFailedWrite)
{
    // On /dev/full writes fail with ENOSPC, but a small listing fits in the stream's buffer. The
    // writer sees the failure only if it flushes before it returns.
    std::FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    const char *values[] = {"a", "b"};
    EXPECT_NE(hx::writeListing(full, formatNamed("table"), kColumns, values, 1, hx::ListingStyle()),
              0);
    std::fclose(full);
}

TEST(Listing, AFailedWriteSaysWhyInErrno)
{
    /* Small and large listings: the failure shows at the flush, or at a write of a block. */
    for (std::size_t length : {std::size_t{1}, std::size_t{300000}}) {
        std::FILE *full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        const std::string value(length, 'v');
        const char *values[] = {value.c_str(), "b"};
        // Cleared first, so that an ENOSPC left by the round before cannot pass for this one's. It
        // is read again before the stream is closed, since fclose may set errno itself.
        errno = 0;
        EXPECT_EQ(
            hx::writeListing(full, formatNamed("csv"), kColumns, values, 1, hx::ListingStyle()), -1)
            << length;
        EXPECT_EQ(errno, ENOSPC) << length;
        std::fclose(full);
    }
}

} // namespace
