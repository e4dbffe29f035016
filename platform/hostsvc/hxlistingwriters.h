/*
 * What a listing writer is given, and the writers of the format table (hxlisting.cpp). A
 * writer adds the whole listing to the buffer; writing it out is left to the caller.
 */
#ifndef PLATFORM_HOSTSVC_HXLISTINGWRITERS_H
#define PLATFORM_HOSTSVC_HXLISTINGWRITERS_H

#include "platform/hostsvc/hxlisting.h"
#include "platform/hostsvc/hxlistingbuffer.h"

#include <cstddef>
#include <vector>

namespace hx
{

struct Listing {
    const std::vector<ListingColumn> &columns;
    const char *const *values; /* rows x columns.size(), row-major; a null value is empty */
    long rows;
    const ListingStyle &style;

    /* The columns.size() values of row r. */
    const char *const *row(long r) const
    {
        return values + static_cast<std::size_t>(r) * columns.size();
    }
};

inline const char *orEmpty(const char *value)
{
    return value != nullptr ? value : "";
}

/* One writer per format, each in hxlisting<name>.cpp. */
void writeTable(ListingBuffer &out, const Listing &listing);
void writeCsv(ListingBuffer &out, const Listing &listing);
void writeJson(ListingBuffer &out, const Listing &listing);

} // namespace hx

#endif /* PLATFORM_HOSTSVC_HXLISTINGWRITERS_H */
