// Fuzzes parsed queries executed on a small real hub: any text the dialect accepts runs on a
// SQLite hub made once at start-up, through the storage seam as a request would run it.
//
// Invariants: a query that parses runs or fails with a status that says why, never with a
// crash; its rows come in the hub's order (by the first value, bytewise); it never returns
// more rows than the table holds.

#include "fuzz/fuzzscratch.h"
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/query/hubquery.h"
#include "platform/hub/sqlite/sqliteengine.h"
#include "platform/hub/storage/hubstorage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{

const char kSystems[] = "NODE,AFFINITIES,PRODUCT,VERSION,RESERVED,Q7ONLINE,THRUNODE,HOSTADDR\n"
                        "hub,00000000800000000000000000000000,EM,06.30,LVL=01,Y,hub,\n"
                        "srvA,00000000800000000000000000000000,EM,06.30,LVL=01,Y,hub,\n"
                        "hostA:WV,00000000000400000000000000000000,WV,06.30,LVL=02,Y,srvA,"
                        "ip.pipe:#10.0.0.1[1918]<NM>hostA</NM>\n"
                        "hostA:UX,0000000000010000000000000000000a,UX,06.22,LVL=03,N,srvA,"
                        "ip.pipe:#10.0.0.1[1918]<NM>hostA</NM>\n"
                        "gx1:GX,x,GX,06.30,bad,Y,srvA,\n"
                        "vm1:GZ,x,GZ,06.30,LVL=00,Y,gx1:GX,\n"
                        "\"a,b\",\"q\"\"\",WV,,,N,hub,*\n";
const std::size_t kRows = 7;

std::unique_ptr<hub::Hub> theHub;

// Counts the rows and checks their order.
class CheckedRows : public hub::RowSink
{
public:
    hx::Status begin(const hub::RowsHint &) override { return hx::Status(); }
    hx::Status row(const std::string_view *values) override
    {
        if (rows_ > 0 && values[0] < previous_)
            std::abort(); // out of the hub's order
        previous_.assign(values[0].data(), values[0].size());
        ++rows_;
        return hx::Status();
    }
    std::size_t rows() const { return rows_; }

private:
    std::string previous_;
    std::size_t rows_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string path = fuzzing::scratchDirectory("fuzz_query_exec") + "/hub.db";
    if (!hub::createHub(path).ok())
        std::abort();
    std::FILE *csv = fmemopen(const_cast<char *>(kSystems), sizeof kSystems - 1, "r");
    std::size_t imported = 0;
    if (csv == nullptr || !hub::importManagedSystems(path, csv, "seed", &imported).ok() ||
        imported != kRows)
        std::abort();
    std::fclose(csv);
    if (!hub::sqlite::engine().open(path, hub::OpenOptions(), theHub).ok())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    hub::Query query;
    if (!hub::parseQuery(std::string_view(reinterpret_cast<const char *>(data), size), query).ok())
        return 0;
    CheckedRows rows;
    const hx::Status ran = theHub->runQuery(query, rows);
    if (!ran.ok() && ran.message().empty())
        std::abort(); // a failure says why
    if (rows.rows() > kRows)
        std::abort();
    return 0;
}
