/* The host's table and text output services. */

#include "host/hostsvc.h"
#include "platform/hostsvc/hxlisting.h"
#include "platform/hostsvc/hxresources.h"
#include "platform/hostsvc/hxsession.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

/* Looks the heading keys up in the resource file. A failure says why, for the user. */
hx::Status lookUpHeadings(char **keys, int columns, const char *resourceFile,
                          std::vector<hx::ListingColumn> &out)
{
    const hx::Catalogue *resources = nullptr;
    if (hx::Status s = hx::loadCatalogue(resourceFile, resources); !s.ok())
        return hx::Status::failure("cannot read the column headings: " + s.message());
    out.clear();
    for (int c = 0; c < columns; ++c) {
        const hx::CatalogueEntry *entry = keys[c] ? resources->find(keys[c]) : nullptr;
        if (entry == nullptr)
            return hx::Status::failure(std::string("column heading '") +
                                       (keys[c] ? keys[c] : "(null)") + "' is not in " +
                                       resourceFile);
        const auto attribute = [entry](const char *name, const std::string &otherwise) {
            auto it = entry->attributes.find(name);
            return it != entry->attributes.end() ? it->second : otherwise;
        };
        /* A verdict column names both of its texts; one without the other is a text column. */
        std::string trueText = attribute("true", "");
        std::string falseText = attribute("false", "");
        if (trueText.empty() || falseText.empty()) {
            trueText.clear();
            falseText.clear();
        }
        out.emplace_back(entry->text, attribute("field", entry->text), trueText, falseText);
    }
    return hx::Status();
}

} // namespace

/*
 * Prints a listing on standard output in the session's output format.
 *   a: 1 writes the heading line (0 leaves it out; so does the session's headings = false);
 *   b: blanks before every line of a table;
 *   c: 1 underlines a table's headings with dashes.
 * 0 when the listing was written; non-zero on bad arguments or unknown headings, after a line
 * on standard error, and on a failed write, whose errno the session's outputError keeps for
 * hxcli to report (it alone knows whether a broken pipe should end the program quietly).
 */
extern "C" int outputResourceData(char ***headings, int columns, int a, int b,
                                  const char *resourceFile, char ***values, int c, int rows)
{
    if (headings == nullptr || *headings == nullptr || columns <= 0 || rows < 0 ||
        (rows > 0 && (values == nullptr || *values == nullptr))) {
        std::fprintf(stderr, "hxcli: table output called without headings or values\n");
        return 1;
    }
    std::vector<hx::ListingColumn> listingColumns;
    if (hx::Status s = lookUpHeadings(*headings, columns, resourceFile, listingColumns); !s.ok()) {
        std::fprintf(stderr, "hxcli: %s\n", s.message().c_str());
        return 2;
    }

    hx::ListingStyle style;
    hx::Session &session = hx::session();
    style.headings = a != 0 && session.headings;
    style.indent = b < 0 ? 0 : (b > 64 ? 64 : b);
    style.rule = c != 0;
    style.crlf = session.csvCrlf;
    const char *const *cells = rows > 0 ? *values : nullptr;
    const hx::ListingFormat &format =
        session.output != nullptr ? *session.output : hx::defaultListingFormat();
    ++session.listingsWritten;
    if (hx::writeListing(stdout, format, listingColumns, cells, rows, style) != 0) {
        if (session.outputError == 0)
            session.outputError = errno;
        return 3;
    }
    return 0;
}

/*
 * Prints a rows x columns block of texts on standard error, each line's texts joined by
 * the first text of *separators (one blank when there is none).
 *   a: rows; b: columns; c: indentation level, two blanks each.
 * `opaque` is the caller's output context; this host has a single one and ignores it.
 */
extern "C" int vOutputResourceData(char ***values, void *opaque, int a, int b, char ***separators,
                                   int c)
{
    (void)opaque;
    if (values == nullptr || *values == nullptr || a < 0 || b < 0)
        return 1;
    const char *separator = " ";
    if (separators != nullptr && *separators != nullptr && (*separators)[0] != nullptr)
        separator = (*separators)[0];
    const std::string indent(static_cast<std::size_t>(c > 0 && c <= 32 ? 2 * c : 0), ' ');
    std::string out;
    for (int r = 0; r < a; ++r) {
        out += indent;
        for (int col = 0; col < b; ++col) {
            if (col > 0)
                out += separator;
            const char *text = (*values)[static_cast<std::size_t>(r) * static_cast<std::size_t>(b) +
                                         static_cast<std::size_t>(col)];
            out += text ? text : "";
        }
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
    return 0;
}
