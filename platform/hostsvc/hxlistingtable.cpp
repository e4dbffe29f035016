/*
 * The table format: one line of headings, an optional rule of dashes, then one line per row;
 * columns are as wide as their widest text (counted in characters, UTF-8 aware) and
 * separated by two blanks; the last column is not padded. Nothing is cut. Control characters
 * in a value are shown as \n, \t, \r or \xHH so that one row stays one line.
 */
#include "platform/hostsvc/hxlistingwriters.h"

#include <cstring>
#include <string>
#include <vector>

namespace hx
{

namespace
{

bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

/* How a control character is shown in a table cell. */
void showControl(unsigned char c, char out[5])
{
    static const char hex[] = "0123456789abcdef";
    switch (c) {
    case '\n': std::strcpy(out, "\\n"); return;
    case '\t': std::strcpy(out, "\\t"); return;
    case '\r': std::strcpy(out, "\\r"); return;
    default:
        out[0] = '\\';
        out[1] = 'x';
        out[2] = hex[c >> 4];
        out[3] = hex[c & 15];
        out[4] = '\0';
    }
}

/* Width of a cell as shown: characters, counting UTF-8 continuation bytes as nothing. */
std::size_t cellWidth(const char *value)
{
    std::size_t width = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(value); *p; ++p) {
        if (isControl(*p))
            width += (*p == '\n' || *p == '\t' || *p == '\r') ? 2 : 4;
        else if ((*p & 0xc0) != 0x80)
            ++width;
    }
    return width;
}

/* Adds a cell as shown and returns its width, in one pass over the text. */
std::size_t addCell(ListingBuffer &out, const char *value)
{
    std::size_t width = 0;
    const char *run = value;
    const char *p = value;
    for (; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!isControl(c)) {
            width += (c & 0xc0) != 0x80;
            continue;
        }
        out.add(run, static_cast<std::size_t>(p - run));
        char shown[5];
        showControl(c, shown);
        out.add(shown);
        width += std::strlen(shown);
        run = p + 1;
    }
    out.add(run, static_cast<std::size_t>(p - run));
    return width;
}

void addTableLine(ListingBuffer &out, const ListingStyle &style,
                  const std::vector<std::size_t> &widths, const char *const *cells)
{
    out.blanks(static_cast<std::size_t>(style.indent));
    for (std::size_t c = 0; c < widths.size(); ++c) {
        const std::size_t width = addCell(out, orEmpty(cells[c]));
        if (c + 1 < widths.size())
            out.blanks(widths[c] - width + 2);
    }
    out.add('\n');
}

} // namespace

void writeTable(ListingBuffer &out, const Listing &listing)
{
    const ListingStyle &style = listing.style;
    const std::size_t ncols = listing.columns.size();
    std::vector<std::size_t> widths(ncols, 0);
    std::vector<const char *> headings(ncols);
    for (std::size_t c = 0; c < ncols; ++c) {
        headings[c] = listing.columns[c].heading.c_str();
        if (style.headings)
            widths[c] = cellWidth(headings[c]);
    }
    for (long r = 0; r < listing.rows; ++r) {
        const char *const *row = listing.row(r);
        for (std::size_t c = 0; c < ncols; ++c) {
            const std::size_t w = cellWidth(orEmpty(row[c]));
            if (w > widths[c])
                widths[c] = w;
        }
    }

    if (style.headings) {
        addTableLine(out, style, widths, headings.data());
        if (style.rule) {
            out.blanks(static_cast<std::size_t>(style.indent));
            for (std::size_t c = 0; c < ncols; ++c) {
                out.add(std::string(widths[c], '-'));
                if (c + 1 < ncols)
                    out.blanks(2);
            }
            out.add('\n');
        }
    }
    for (long r = 0; r < listing.rows; ++r)
        addTableLine(out, style, widths, listing.row(r));
}

} // namespace hx
