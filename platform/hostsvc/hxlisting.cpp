#include "platform/hostsvc/hxlisting.h"

#include "platform/hostsvc/hxlistingwriters.h"

#include <iterator>

namespace hx
{

namespace
{

/* A new format is one writer file and one line here. */
const ListingFormat kFormats[] = {
    {"table", "aligned columns, the default", writeTable, false},
    {"csv", "RFC 4180, LF line ends", writeCsv, true},
    {"json", "an array of objects", writeJson, true},
};

} // namespace

ListingFormats listingFormats()
{
    return {kFormats, std::size(kFormats)};
}

const ListingFormat *findListingFormat(const std::string &name)
{
    // The match is exact, case included: "csv" is found, "CSV" gives null.
    for (const ListingFormat &format : kFormats)
        if (name == format.name)
            return &format;
    return nullptr;
}

const ListingFormat &defaultListingFormat()
{
    // Depends on the table format staying first in the array.
    return kFormats[0];
}

int writeListing(std::FILE *out, const ListingFormat &format,
                 const std::vector<ListingColumn> &columns, const char *const *values, long rows,
                 const ListingStyle &style)
{
    ListingBuffer buffer(out);
    format.write(buffer, Listing{columns, values, rows, style});
    // Writers return nothing; a failed write is remembered by the buffer and surfaces here, after
    // the last block is flushed.
    return buffer.finish();
}

} // namespace hx
