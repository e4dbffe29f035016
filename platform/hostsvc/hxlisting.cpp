#include "platform/hostsvc/hxlisting.h"

#include <cstring>
#include <memory>

namespace hx {

namespace {

/* Collects output and hands it to the stream in large blocks; a failed write is sticky.
 * The pieces of a table are a few bytes each: they are copied straight into the block. */
class OutBuffer {
public:
    explicit OutBuffer(std::FILE *out) : out_(out), buf_(new char[kBlock]) {}

    void add(const char *text, std::size_t length)
    {
        if (length > kBlock - used_) {
            flush();
            if (length > kBlock) {
                write(text, length);
                return;
            }
        }
        std::memcpy(buf_.get() + used_, text, length);
        used_ += length;
    }
    void add(const char *text) { add(text, std::strlen(text)); }
    void add(const std::string &text) { add(text.data(), text.size()); }
    void add(char c)
    {
        if (used_ == kBlock)
            flush();
        buf_[used_++] = c;
    }
    void blanks(std::size_t count)
    {
        while (count > 0) {
            if (used_ == kBlock)
                flush();
            const std::size_t n = count < kBlock - used_ ? count : kBlock - used_;
            std::memset(buf_.get() + used_, ' ', n);
            used_ += n;
            count -= n;
        }
    }

    /* Writes what is pending and flushes the stream. 0, or -1 when any write failed. */
    int finish()
    {
        flush();
        if (std::fflush(out_) != 0)
            failed_ = true;
        return failed_ ? -1 : 0;
    }

private:
    static constexpr std::size_t kBlock = 1 << 16;

    void write(const char *text, std::size_t length)
    {
        if (length > 0 && !failed_ && std::fwrite(text, 1, length, out_) != length)
            failed_ = true;
    }
    void flush()
    {
        write(buf_.get(), used_);
        used_ = 0;
    }

    std::FILE *out_;
    std::unique_ptr<char[]> buf_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

const char *text(const char *value) { return value != nullptr ? value : ""; }

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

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
        n = 2; min = 0x80; cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3; min = 0x800; cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4; min = 0x10000; cp = c & 0x07;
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

/* ---- table ---- */

/* How a control character is shown in a table cell. */
void showControl(unsigned char c, char out[5])
{
    static const char hex[] = "0123456789abcdef";
    switch (c) {
    case '\n': std::strcpy(out, "\\n"); return;
    case '\t': std::strcpy(out, "\\t"); return;
    case '\r': std::strcpy(out, "\\r"); return;
    default:
        out[0] = '\\'; out[1] = 'x'; out[2] = hex[c >> 4]; out[3] = hex[c & 15]; out[4] = '\0';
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
std::size_t addCell(OutBuffer &out, const char *value)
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

void addTableLine(OutBuffer &out, const ListingStyle &style, const std::vector<std::size_t> &widths,
                  const char *const *cells)
{
    out.blanks(static_cast<std::size_t>(style.indent));
    for (std::size_t c = 0; c < widths.size(); ++c) {
        const std::size_t width = addCell(out, text(cells[c]));
        if (c + 1 < widths.size())
            out.blanks(widths[c] - width + 2);
    }
    out.add('\n');
}

void writeTable(OutBuffer &out, const std::vector<ListingColumn> &columns, const char *const *values,
                long rows, const ListingStyle &style)
{
    const std::size_t ncols = columns.size();
    std::vector<std::size_t> widths(ncols, 0);
    std::vector<const char *> headings(ncols);
    for (std::size_t c = 0; c < ncols; ++c) {
        headings[c] = columns[c].heading.c_str();
        if (style.headings)
            widths[c] = cellWidth(headings[c]);
    }
    for (long r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < ncols; ++c) {
            const std::size_t w = cellWidth(text(values[static_cast<std::size_t>(r) * ncols + c]));
            if (w > widths[c])
                widths[c] = w;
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
    for (long r = 0; r < rows; ++r)
        addTableLine(out, style, widths, values + static_cast<std::size_t>(r) * ncols);
}

/* ---- CSV ---- */

void addCsvField(OutBuffer &out, const char *value)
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

void addCsvLine(OutBuffer &out, std::size_t ncols, const char *const *cells)
{
    for (std::size_t c = 0; c < ncols; ++c) {
        if (c > 0)
            out.add(',');
        addCsvField(out, text(cells[c]));
    }
    out.add("\r\n", 2);
}

void writeCsv(OutBuffer &out, const std::vector<ListingColumn> &columns, const char *const *values,
              long rows, const ListingStyle &style)
{
    const std::size_t ncols = columns.size();
    if (style.headings) {
        std::vector<const char *> headings(ncols);
        for (std::size_t c = 0; c < ncols; ++c)
            headings[c] = columns[c].heading.c_str();
        addCsvLine(out, ncols, headings.data());
    }
    for (long r = 0; r < rows; ++r)
        addCsvLine(out, ncols, values + static_cast<std::size_t>(r) * ncols);
}

/* ---- JSON ---- */

void addJsonString(OutBuffer &out, const char *value)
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
            unicode[0] = '\\'; unicode[1] = 'u'; unicode[2] = '0'; unicode[3] = '0';
            unicode[4] = hex[c >> 4]; unicode[5] = hex[c & 15]; unicode[6] = '\0';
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

void writeJson(OutBuffer &out, const std::vector<ListingColumn> &columns, const char *const *values,
               long rows)
{
    const std::size_t ncols = columns.size();
    if (rows == 0) {
        out.add("[]\n");
        return;
    }
    out.add("[\n");
    for (long r = 0; r < rows; ++r) {
        out.add("  {");
        for (std::size_t c = 0; c < ncols; ++c) {
            if (c > 0)
                out.add(", ");
            addJsonString(out, columns[c].field.c_str());
            out.add(": ");
            addJsonString(out, text(values[static_cast<std::size_t>(r) * ncols + c]));
        }
        out.add(r + 1 < rows ? "},\n" : "}\n");
    }
    out.add("]\n");
}

} // namespace

int writeListing(std::FILE *out, OutputFormat format, const std::vector<ListingColumn> &columns,
                 const char *const *values, long rows, const ListingStyle &style)
{
    OutBuffer buffer(out);
    switch (format) {
    case OutputFormat::Table:
        writeTable(buffer, columns, values, rows, style);
        break;
    case OutputFormat::Csv:
        writeCsv(buffer, columns, values, rows, style);
        break;
    case OutputFormat::Json:
        writeJson(buffer, columns, values, rows);
        break;
    }
    return buffer.finish();
}

} // namespace hx
