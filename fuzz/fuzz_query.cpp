// Fuzzes the hub's query language: any text is parsed, and a parsed query is turned into
// SQL, without a crash, a leak or undefined behaviour.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/hub/query/hubquery.h"
#include "platform/hub/request/hubrequest.h"
#include "platform/hub/sqlite/sqlitesql.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    hub::Query query;
    if (hub::parseQuery(text, query).ok())
        (void)hub::sqlite::toSql(query);

    // The same text as the character data of a request.
    std::string decoded;
    if (hub::readRequest(hub::buildRequest(text), decoded).ok() &&
        hub::parseQuery(decoded, query).ok())
        (void)hub::sqlite::toSql(query);
    return 0;
}
