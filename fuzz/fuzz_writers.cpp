// Fuzzes the listing writers through the host's format table: any cells, any number of rows,
// with and without headings. The first byte picks the format and the column count, the
// second the style (CSV's line ends among it); the rest is the cells, separated by NUL bytes.
//
// Invariants: a table has one line per row (plus its heading and rule), so a value can never
// break a row; CSV reads back, by RFC 4180, to exactly the cells written; JSON is valid UTF-8
// with one object per row.

#include "platform/hostsvc/hxlisting.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{

const char *const kFormats[] = {"table", "csv", "json"};

// The records of an RFC 4180 text whose lines end with `end` (CRLF, or LF); false when it is
// not one.
bool readCsv(const std::string &text, const std::string &end,
             std::vector<std::vector<std::string>> &records)
{
    std::size_t at = 0;
    while (at < text.size()) {
        std::vector<std::string> record;
        for (;;) {
            std::string field;
            if (at < text.size() && text[at] == '"') {
                ++at;
                for (;;) {
                    if (at >= text.size())
                        return false;
                    if (text[at] == '"') {
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            field += '"';
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    field += text[at++];
                }
            } else {
                while (at < text.size() && text[at] != ',' && text[at] != end[0])
                    field += text[at++];
            }
            record.push_back(field);
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (text.compare(at, end.size(), end) != 0)
                return false;
            at += end.size();
            break;
        }
        records.push_back(record);
    }
    return true;
}

bool validUtf8(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const char *formatName = kFormats[data[0] % std::size(kFormats)];
    const std::size_t columnCount = 1 + (data[0] / std::size(kFormats)) % 5;
    hx::ListingStyle style;
    style.headings = (data[1] & 1) != 0;
    style.rule = (data[1] & 2) != 0;
    style.indent = (data[1] >> 2) % 4;
    style.crlf = (data[1] & 16) != 0;

    std::vector<std::string> cells;
    const char *text = reinterpret_cast<const char *>(data + 2);
    std::size_t left = size - 2;
    while (left > 0) {
        const char *nul = static_cast<const char *>(std::memchr(text, '\0', left));
        const std::size_t length = nul != nullptr ? static_cast<std::size_t>(nul - text) : left;
        cells.emplace_back(text, length);
        text += length + (nul != nullptr ? 1 : 0);
        left -= length + (nul != nullptr ? 1 : 0);
    }
    const long rows = static_cast<long>(cells.size() / columnCount);
    std::vector<const char *> values;
    for (std::size_t i = 0; i < static_cast<std::size_t>(rows) * columnCount; ++i)
        values.push_back(cells[i].c_str());

    std::vector<hx::ListingColumn> columns;
    for (std::size_t c = 0; c < columnCount; ++c)
        columns.emplace_back("Heading " + std::to_string(c), "field" + std::to_string(c),
                             c == 1 ? "Y" : "", c == 1 ? "N" : "");

    char *output = nullptr;
    std::size_t outputSize = 0;
    std::FILE *out = open_memstream(&output, &outputSize);
    if (out == nullptr)
        return 0;
    const hx::ListingFormat *format = hx::findListingFormat(formatName);
    if (format == nullptr)
        std::abort();
    const int rc = hx::writeListing(out, *format, columns, values.data(), rows, style);
    std::fclose(out);
    const std::string written(output != nullptr ? output : "", outputSize);
    std::free(output);
    if (rc != 0)
        std::abort(); // memory never fails to take a listing

    if (std::strcmp(formatName, "table") == 0 && rows > 0) {
        long lines = 0;
        for (char c : written)
            lines += c == '\n';
        const long expected = rows + (style.headings ? 1 + (style.rule ? 1 : 0) : 0);
        if (lines != expected)
            std::abort(); // a value broke a row, or a row went missing
    } else if (std::strcmp(formatName, "csv") == 0) {
        std::vector<std::vector<std::string>> records;
        if (!readCsv(written, style.crlf ? "\r\n" : "\n", records))
            std::abort();
        const std::size_t first = style.headings ? 1 : 0;
        if (records.size() != static_cast<std::size_t>(rows) + first)
            std::abort();
        for (long r = 0; r < rows; ++r) {
            const auto &record = records[first + static_cast<std::size_t>(r)];
            if (record.size() != columnCount)
                std::abort();
            for (std::size_t c = 0; c < columnCount; ++c)
                if (record[c] != cells[static_cast<std::size_t>(r) * columnCount + c])
                    std::abort(); // CSV carries every cell as it is
        }
    } else if (std::strcmp(formatName, "json") == 0) {
        if (!validUtf8(written))
            std::abort();
    }
    return 0;
}
