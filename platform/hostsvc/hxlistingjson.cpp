/*
 * The JSON format: an array with one object per row, keyed by the columns' field names,
 * every value a string but in a verdict column (ListingColumn::isVerdict): true or false for
 * its two texts, null for any other value. Bytes that are not valid UTF-8 become U+FFFD. The
 * listing style does not apply.
 */
#include "platform/hostsvc/hxlistingwriters.h"

#include <cstring>
#include <string>
#include <string.h>
#include <vector>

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

/* Bytes a JSON string holds as they are: printable ASCII but the quote and the backslash. */
struct JsonPlain {
    bool is[256];
};

constexpr JsonPlain makeJsonPlain()
{
    JsonPlain plain{};
    for (unsigned c = 0x20; c < 0x80; ++c)
        plain.is[c] = c != '"' && c != '\\';
    return plain;
}

constexpr JsonPlain kJsonPlain = makeJsonPlain();

/* The string's characters, without the quotes around them, in one scan: runs of plain
 * bytes and valid UTF-8 are copied at once. `Out` is the listing's buffer, or a TextOut. */
template <class Out> void addJsonCharacters(Out &out, const char *value)
{
    static const char hex[] = "0123456789abcdef";
    const unsigned char *p = reinterpret_cast<const unsigned char *>(value);
    const unsigned char *run = p;
    for (;;) {
        while (kJsonPlain.is[*p])
            ++p;
        const unsigned char c = *p;
        if (c == '\0')
            break;
        const char *escape;
        char unicode[7];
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
        } else {
            /* The terminator is no continuation byte, so no sequence reads past it. */
            const std::size_t n = utf8Sequence(p, strnlen(reinterpret_cast<const char *>(p), 4));
            if (n != 0) {
                p += n;
                continue;
            }
            escape = "\\ufffd";
        }
        out.add(reinterpret_cast<const char *>(run), static_cast<std::size_t>(p - run));
        out.add(escape);
        run = ++p;
    }
    out.add(reinterpret_cast<const char *>(run), static_cast<std::size_t>(p - run));
}

/* Composes a text with the calls of a ListingBuffer. */
struct TextOut {
    std::string &text;

    void add(const char *piece, std::size_t length) { text.append(piece, length); }
    void add(const char *piece) { text.append(piece); }
};

/* What stands before each value of a column: the separator from the value before, the
 * field's name as a JSON string and the colon. The same for every row, so made once. */
std::vector<std::string> fieldPrefixes(const std::vector<ListingColumn> &columns)
{
    std::vector<std::string> prefixes(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::string &prefix = prefixes[c];
        prefix = c > 0 ? ", \"" : "\"";
        TextOut text{prefix};
        addJsonCharacters(text, columns[c].field.c_str());
        prefix += "\": ";
    }
    return prefixes;
}

void addJsonString(ListingBuffer &out, const char *value)
{
    out.add('"');
    addJsonCharacters(out, value);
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
    const std::vector<std::string> prefixes = fieldPrefixes(listing.columns);
    out.add("[\n");
    for (long r = 0; r < listing.rows; ++r) {
        const char *const *row = listing.row(r);
        out.add("  {");
        for (std::size_t c = 0; c < ncols; ++c) {
            out.add(prefixes[c]);
            addJsonValue(out, listing.columns[c], orEmpty(row[c]));
        }
        out.add(r + 1 < listing.rows ? "},\n" : "}\n");
    }
    out.add("]\n");
}

} // namespace hx
