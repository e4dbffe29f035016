/*
 * Listings: rows of text values written in one of the formats of a table, chosen by name
 * (hxcli's --output). Each format's writer lives in a file of its own (hxlisting<name>.cpp,
 * which documents what it writes); hxlisting.cpp holds the table, the default format first:
 *
 *   table  aligned columns (hxlistingtable.cpp)
 *   csv    RFC 4180 fields, lines ending in LF (CRLF with the style's crlf; hxlistingcsv.cpp)
 *   json   an array of objects (hxlistingjson.cpp)
 *
 * Output is composed into a buffer and written in large blocks; every writer is linear in
 * the size of the listing.
 */
#ifndef PLATFORM_HOSTSVC_HXLISTING_H
#define PLATFORM_HOSTSVC_HXLISTING_H

#include "platform/hostsvc/hxhostapi.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace hx
{

/* A column; one whose value is a yes-or-no verdict names the texts of both, which JSON
 * writes as true and false (and any other value as null). */
struct ListingColumn {
    ListingColumn(std::string shownHeading, std::string jsonKey, std::string textForTrue = "",
                  std::string textForFalse = "")
        : heading(std::move(shownHeading)), field(std::move(jsonKey)),
          trueText(std::move(textForTrue)), falseText(std::move(textForFalse))
    {
    }

    std::string heading;  /* shown in the table and in the CSV header */
    std::string field;    /* the JSON key */
    std::string trueText; /* empty: a column of texts */
    std::string falseText;

    bool isVerdict() const { return !trueText.empty(); }
};

struct ListingStyle {
    bool headings = true; /* table and CSV: write the heading line */
    bool rule = true;     /* table: underline the headings with dashes */
    int indent = 0;       /* table: blanks before every line */
    bool crlf = false;    /* CSV: lines end with CRLF, as RFC 4180 has it; else with LF */
};

class ListingBuffer;
struct Listing;

struct ListingFormat {
    const char *name;        /* as given to --output */
    const char *description; /* a few words for the usage text */
    void (*write)(ListingBuffer &out, const Listing &listing);
    /* When a command finds nothing, a message says so; a format for scripts also writes the
     * listing without rows (CSV its header, JSON "[]"), so that a reader finds one. */
    bool writesEmptyListing;
};

/* The formats in the order the usage text shows them; the first is the default. */
struct ListingFormats {
    const ListingFormat *first;
    std::size_t count;

    const ListingFormat *begin() const { return first; }
    const ListingFormat *end() const { return first + count; }
};
HXHOST_API ListingFormats listingFormats();

/* The format called exactly `name`, or null. */
HXHOST_API const ListingFormat *findListingFormat(const std::string &name);

/* The format listings are written in when none is chosen: table. */
HXHOST_API const ListingFormat &defaultListingFormat();

/* Writes `rows` rows of columns.size() values each, row-major (a null value counts as
 * empty), to `out`. Returns 0, or -1 when writing failed, with errno saying why. */
int writeListing(std::FILE *out, const ListingFormat &format,
                 const std::vector<ListingColumn> &columns, const char *const *values, long rows,
                 const ListingStyle &style);

} // namespace hx

#endif /* PLATFORM_HOSTSVC_HXLISTING_H */
