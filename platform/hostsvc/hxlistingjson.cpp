/*
 * The JSON format: an array with one object per row, keyed by the columns' field names,
 * every value a string but in a verdict column (ListingColumn::isVerdict): true or false for
 * its two texts, null for any other value. Bytes that are not valid UTF-8 become U+FFFD. The
 * listing style does not apply.
 */
#include "platform/hostsvc/hxlistingwriters.h"

#include <cstring>

namespace hx
{

namespace
{

/* Length in bytes of the valid UTF-8 sequence at s (at most `left` bytes), or 0. */
std::size_t utf8Sequence(const unsigned char *s, std::size_t left)
{
    const unsigned char c = s[0];
    std::size_t n;
    unsigned min;
    unsigned cp;
    if (c < 0x80)
        return 1;
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
        min = 0x80;
        cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        min = 0x800;
        cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        min = 0x10000;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (left < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((s[i] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return n;
}

void addJsonString(ListingBuffer &out, const char *value)
{
    static const char hex[] = "0123456789abcdef";
    const unsigned char *p = reinterpret_cast<const unsigned char *>(value);
    const std::size_t length = std::strlen(value);
    const unsigned char *end = p + length;
    const unsigned char *run = p;
    out.add('"');
    while (p < end) {
        const unsigned char c = *p;
        const char *escape = nullptr;
        char unicode[7];
        std::size_t skip = 1;
        if (c == '"') {
            escape = "\\\"";
        } else if (c == '\\') {
            escape = "\\\\";
        } else if (c == '\n') {
            escape = "\\n";
        } else if (c == '\r') {
            escape = "\\r";
        } else if (c == '\t') {
            escape = "\\t";
        } else if (c < 0x20) {
            unicode[0] = '\\';
            unicode[1] = 'u';
            unicode[2] = '0';
            unicode[3] = '0';
            unicode[4] = hex[c >> 4];
            unicode[5] = hex[c & 15];
            unicode[6] = '\0';
            escape = unicode;
        } else if (c >= 0x80) {
            skip = utf8Sequence(p, static_cast<std::size_t>(end - p));
            if (skip != 0) {
                p += skip;
                continue;
            }
            escape = "\\ufffd";
            skip = 1;
        } else {
            ++p;
            continue;
        }
        out.add(reinterpret_cast<const char *>(run), static_cast<std::size_t>(p - run));
        out.add(escape);
        p += skip;
        run = p;
    }
    out.add(reinterpret_cast<const char *>(run), static_cast<std::size_t>(p - run));
    out.add('"');
}

void addJsonValue(ListingBuffer &out, const ListingColumn &column, const char *value)
{
    if (!column.isVerdict())
        addJsonString(out, value);
    else if (column.trueText == value)
        out.add("true");
    else if (column.falseText == value)
        out.add("false");
    else
        out.add("null");
}

} // namespace

void writeJson(ListingBuffer &out, const Listing &listing)
{
    const std::size_t ncols = listing.columns.size();
    if (listing.rows == 0) {
        out.add("[]\n");
        return;
    }
    out.add("[\n");
    for (long r = 0; r < listing.rows; ++r) {
        const char *const *row = listing.row(r);
        out.add("  {");
        for (std::size_t c = 0; c < ncols; ++c) {
            if (c > 0)
                out.add(", ");
            addJsonString(out, listing.columns[c].field.c_str());
            out.add(": ");
            addJsonValue(out, listing.columns[c], orEmpty(row[c]));
        }
        out.add(r + 1 < listing.rows ? "},\n" : "}\n");
    }
    out.add("]\n");
}

} // namespace hx
