/*
 * Listings: rows of text values written as aligned columns, CSV or JSON.
 *
 * - Table: one line of headings, an optional rule of dashes, then one line per row; columns
 *   are as wide as their widest text (counted in characters, UTF-8 aware) and separated by
 *   two blanks; the last column is not padded. Nothing is cut. Control characters in a
 *   value are shown as \n, \t, \r or \xHH so that one row stays one line.
 * - CSV (RFC 4180): a header row of the headings, then the rows; lines end with CRLF; a
 *   field holding a comma, a double quote, CR or LF is quoted, its quotes doubled.
 * - JSON: an array with one object per row, keyed by the columns' field names, every value
 *   a string; bytes that are not valid UTF-8 become U+FFFD.
 *
 * Output is composed into a buffer and written in large blocks; every step is linear in
 * the size of the listing.
 */
#ifndef PLATFORM_HOSTSVC_HXLISTING_H
#define PLATFORM_HOSTSVC_HXLISTING_H

#include "platform/hostsvc/hxsession.h"

#include <cstdio>
#include <string>
#include <vector>

namespace hx {

struct ListingColumn {
    std::string heading; /* shown in the table and in the CSV header */
    std::string field;   /* the JSON key */
};

struct ListingStyle {
    bool headings = true; /* table and CSV: write the heading line */
    bool rule = true;     /* table: underline the headings with dashes */
    int indent = 0;       /* table: blanks before every line */
};

/* Writes `rows` rows of columns.size() values each, row-major (a null value counts as
 * empty), to `out`. Returns 0, or -1 when writing failed. */
int writeListing(std::FILE *out, OutputFormat format, const std::vector<ListingColumn> &columns,
                 const char *const *values, long rows, const ListingStyle &style);

} // namespace hx

#endif /* PLATFORM_HOSTSVC_HXLISTING_H */
