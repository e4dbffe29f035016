/*
 * Catalogue files: the host's resource and message files.
 *
 * A catalogue is a small XML file whose entries are elements with a `key` attribute; the
 * entry's text is the element's character data with runs of white space folded into one
 * blank and the ends trimmed, so long texts may be wrapped in the file. Other attributes
 * are kept by name (a heading's `field`, for instance). Element names only document the
 * file; entries of any element count. A file with a DOCTYPE is refused: no entity is ever
 * declared or loaded from outside.
 *
 * Running out of memory (reading the file, parsing it) throws std::bad_alloc: a failure status
 * always says what is wrong with the file itself.
 */
#ifndef PLATFORM_HOSTSVC_HXCATALOGUE_H
#define PLATFORM_HOSTSVC_HXCATALOGUE_H

#include "platform/base/hxstatus.h"

#include <map>
#include <string>
#include <unordered_map>

namespace hx
{

struct CatalogueEntry {
    std::string text;
    std::map<std::string, std::string> attributes; /* every attribute but `key` */
};

class Catalogue
{
public:
    /* Replaces the contents with the entries of `xml`. A failure says where and why the text
     * is not a well-formed catalogue; the contents are then empty. */
    Status parse(const char *xml, std::size_t length);

    /* Reads and parses a file. A failure names the file and says why. */
    Status load(const std::string &path);

    /* The entry of `key`, or null. */
    const CatalogueEntry *find(const std::string &key) const;

    const std::unordered_map<std::string, CatalogueEntry> &entries() const { return entries_; }

private:
    std::unordered_map<std::string, CatalogueEntry> entries_;
};

} // namespace hx

#endif /* PLATFORM_HOSTSVC_HXCATALOGUE_H */
