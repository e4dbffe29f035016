/*
 * The table format: one line of headings, an optional rule of dashes, then one line per row;
 * columns are as wide as their widest text (in display columns: wide characters take two,
 * combining marks none) and separated by two blanks; the last column is not padded. Nothing is cut.
 * Control characters in a value are shown as \n, \t, \r or \xHH so that one row stays one line.
 */
#include "platform/hostsvc/hxlistingwriters.h"

#include <cstring>
#include <string.h>
#include <utf8proc.h>
#include <string>
#include <vector>

namespace hx
{

namespace
{

constexpr bool isControl(unsigned char c)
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

/* The display width of the character at p (p[0] >= 0x80), setting `length` to its bytes:
 * as a terminal shows it, two columns for East Asian wide characters and emoji, none for
 * combining marks (utf8proc's tables, which do not depend on the locale). A byte that begins
 * no valid sequence is shown as one replacement character. The text's terminator ends a
 * sequence, so no more than it is read. */
std::size_t wideCharacter(const unsigned char *p, std::size_t &length)
{
    const std::size_t left = strnlen(reinterpret_cast<const char *>(p), 4);
    utf8proc_int32_t codepoint = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(left), &codepoint);
    if (n <= 0) {
        length = 1;
        return 1;
    }
    length = static_cast<std::size_t>(n);
    return static_cast<std::size_t>(utf8proc_charwidth(codepoint));
}

/* Bytes as a cell's scan sees them: most are plain, one column each and copied as they are. */
enum ByteKind : unsigned char { kEnd, kPlain, kControl, kMultibyte };

struct ByteKinds {
    ByteKind of[256];
};

constexpr ByteKinds makeByteKinds()
{
    ByteKinds kinds{};
    for (unsigned c = 0; c < 256; ++c)
        kinds.of[c] = c == 0                                     ? kEnd
                      : c >= 0x80                                ? kMultibyte
                      : isControl(static_cast<unsigned char>(c)) ? kControl
                                                                 : kPlain;
    return kinds;
}

constexpr ByteKinds kByteKinds = makeByteKinds();

/* The end of the run of plain bytes that starts at p. */
const unsigned char *plainRunEnd(const unsigned char *p)
{
    while (kByteKinds.of[*p] == kPlain)
        ++p;
    return p;
}

/* Width of a cell as shown. */
std::size_t cellWidth(const char *value)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(value);
    std::size_t width = 0;
    for (;;) {
        const unsigned char *run = p;
        p = plainRunEnd(p);
        width += static_cast<std::size_t>(p - run);
        switch (kByteKinds.of[*p]) {
        case kControl:
            width += (*p == '\n' || *p == '\t' || *p == '\r') ? 2 : 4;
            ++p;
            break;
        case kMultibyte: {
            std::size_t length = 0;
            width += wideCharacter(p, length);
            p += length;
            break;
        }
        default: return width;
        }
    }
}

/* Adds a cell as shown and returns its width, in one pass over the text: each run of
 * plain bytes and multibyte characters is copied at once, a control is shown escaped. */
std::size_t addCell(ListingBuffer &out, const char *value)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(value);
    const unsigned char *run = p;
    std::size_t width = 0;
    for (;;) {
        const unsigned char *plain = p;
        p = plainRunEnd(p);
        width += static_cast<std::size_t>(p - plain);
        const unsigned char c = *p;
        const ByteKind kind = kByteKinds.of[c];
        if (kind == kMultibyte) {
            std::size_t length = 0;
            width += wideCharacter(p, length);
            p += length;
            continue;
        }
        out.add(reinterpret_cast<const char *>(run), static_cast<std::size_t>(p - run));
        if (kind == kEnd)
            return width;
        char shown[5];
        showControl(c, shown);
        const std::size_t shownLength = std::strlen(shown);
        out.add(shown, shownLength);
        width += shownLength;
        run = ++p;
    }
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
