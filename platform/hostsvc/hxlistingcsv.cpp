/*
 * The CSV format (RFC 4180): a header row of the headings, then the rows; lines end with
 * CRLF; a field holding a comma, a double quote, CR or LF is quoted, its quotes doubled.
 */
#include "platform/hostsvc/hxlistingwriters.h"

#include <cstring>
#include <vector>

namespace hx
{

namespace
{

void addCsvField(ListingBuffer &out, const char *value)
{
    if (std::strpbrk(value, ",\"\r\n") == nullptr) {
        out.add(value);
        return;
    }
    out.add('"');
    const char *run = value;
    for (const char *q; (q = std::strchr(run, '"')) != nullptr; run = q + 1) {
        out.add(run, static_cast<std::size_t>(q - run + 1));
        out.add('"');
    }
    out.add(run);
    out.add('"');
}

void addCsvLine(ListingBuffer &out, std::size_t ncols, const char *const *cells)
{
    for (std::size_t c = 0; c < ncols; ++c) {
        if (c > 0)
            out.add(',');
        addCsvField(out, orEmpty(cells[c]));
    }
    out.add("\r\n", 2);
}

} // namespace

void writeCsv(ListingBuffer &out, const Listing &listing)
{
    const std::size_t ncols = listing.columns.size();
    if (listing.style.headings) {
        std::vector<const char *> headings(ncols);
        for (std::size_t c = 0; c < ncols; ++c)
            headings[c] = listing.columns[c].heading.c_str();
        addCsvLine(out, ncols, headings.data());
    }
    for (long r = 0; r < listing.rows; ++r)
        addCsvLine(out, ncols, listing.row(r));
}

} // namespace hx
