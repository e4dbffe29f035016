/*
 * The CSV format (RFC 4180's fields): a header row of the headings, then the rows; a field
 * holding a comma, a double quote, CR or LF is quoted, its quotes doubled. Lines end with LF,
 * as psql --csv and sqlite3 -csv end theirs and as awk, cut and sort read them; with the
 * style's crlf, with RFC 4180's CRLF.
 */
#include "platform/hostsvc/hxlistingwriters.h"

#include <cstring>
#include <vector>

namespace hx
{

namespace
{

/* Whether a byte ends a field's text (its terminator) or asks for the field to be quoted. */
struct FieldStops {
    bool at[256];
};

constexpr FieldStops makeFieldStops()
{
    FieldStops stops{};
    for (char c : {'\0', ',', '"', '\r', '\n'})
        stops.at[static_cast<unsigned char>(c)] = true;
    return stops;
}

constexpr FieldStops kFieldStops = makeFieldStops();

/* One scan finds the field's end or the first byte that needs quoting; a plain field is
 * copied at once, a quoted one from there on with its quotes doubled. */
void addCsvField(ListingBuffer &out, const char *value)
{
    const char *p = value;
    while (!kFieldStops.at[static_cast<unsigned char>(*p)])
        ++p;
    if (*p == '\0') {
        out.add(value, static_cast<std::size_t>(p - value));
        return;
    }
    out.add('"');
    const char *run = value;
    for (;; ++p) {
        if (*p == '"') {
            out.add(run, static_cast<std::size_t>(p - run + 1));
            out.add('"');
            run = p + 1;
        } else if (*p == '\0') {
            break;
        }
    }
    out.add(run, static_cast<std::size_t>(p - run));
    out.add('"');
}

void addCsvLine(ListingBuffer &out, std::size_t ncols, const char *const *cells, bool crlf)
{
    for (std::size_t c = 0; c < ncols; ++c) {
        if (c > 0)
            out.add(',');
        addCsvField(out, orEmpty(cells[c]));
    }
    if (crlf)
        out.add('\r');
    out.add('\n');
}

} // namespace

void writeCsv(ListingBuffer &out, const Listing &listing)
{
    const std::size_t ncols = listing.columns.size();
    if (listing.style.headings) {
        std::vector<const char *> headings(ncols);
        for (std::size_t c = 0; c < ncols; ++c)
            headings[c] = listing.columns[c].heading.c_str();
        addCsvLine(out, ncols, headings.data(), listing.style.crlf);
    }
    for (long r = 0; r < listing.rows; ++r)
        addCsvLine(out, ncols, listing.row(r), listing.style.crlf);
}

} // namespace hx
