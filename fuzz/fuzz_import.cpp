// Fuzzes the CSV import into a real hub: any input is imported into a fresh copy of a small
// hub file through the storage seam, as `hxhub import` does it.
//
// Invariants: an import is all or nothing (a refused input leaves the hub's systems exactly as
// they were, and says why); an accepted one counts no more rows than the input has lines, and
// afterwards every NODE stands in the hub once.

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
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

const char kSeed[] = "NODE,PRODUCT,VERSION,Q7ONLINE,THRUNODE\n"
                     "hub,EM,06.30,Y,hub\n"
                     "srvA,EM,06.30,Y,hub\n"
                     "hostA:WV,WV,06.30,N,srvA\n";

std::string templateHub, workHub;

// The NODEs of `hub` in the hub's order, and whether any stood twice.
std::multiset<std::string> nodesOf(const std::string &hub)
{
    std::unique_ptr<hub::Hub> opened;
    if (!hub::sqlite::engine().open(hub, hub::OpenOptions(), opened).ok())
        std::abort(); // an import never leaves a hub that cannot be read
    hub::Query query;
    if (!hub::parseQuery("SELECT NODE, PRODUCT FROM Q7SRV.INODESTS", query).ok())
        std::abort();
    struct Collect : hub::RowSink {
        std::multiset<std::string> nodes;
        hx::Status begin(const hub::RowsHint &) override { return hx::Status(); }
        hx::Status row(const std::string_view *values) override
        {
            nodes.emplace(values[0]);
            return hx::Status();
        }
    } rows;
    if (!opened->runQuery(query, rows).ok())
        std::abort();
    return rows.nodes;
}

void removeHub(const std::string &hub)
{
    std::error_code ignored;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(hub + suffix, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string &dir = fuzzing::scratchDirectory("fuzz_import");
    templateHub = dir + "/template.db";
    workHub = dir + "/hub.db";
    std::FILE *seed = fmemopen(const_cast<char *>(kSeed), sizeof kSeed - 1, "r");
    std::size_t imported = 0;
    if (seed == nullptr || !hub::createHub(templateHub).ok() ||
        !hub::importManagedSystems(templateHub, seed, "seed", &imported).ok() || imported != 3)
        std::abort();
    std::fclose(seed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    removeHub(workHub);
    /* libFuzzer's timeout alarm may interrupt the copy; it is simply made again. */
    std::error_code copied;
    do
        fs::copy_file(templateHub, workHub, fs::copy_options::overwrite_existing, copied);
    while (copied == std::errc::interrupted);
    if (copied)
        std::abort();
    const std::multiset<std::string> before = nodesOf(workHub);

    std::FILE *csv = size > 0 ? fmemopen(const_cast<std::uint8_t *>(data), size, "r")
                              : std::fopen("/dev/null", "r");
    if (csv == nullptr)
        return 0;
    std::size_t imported = 0;
    const hx::Status status = hub::importManagedSystems(workHub, csv, "input", &imported);
    std::fclose(csv);

    const std::multiset<std::string> after = nodesOf(workHub);
    if (!status.ok()) {
        if (status.message().empty() || after != before || imported != 0)
            std::abort(); // a refusal says why and changes nothing
        return 0;
    }
    std::size_t lines = 1;
    for (std::size_t i = 0; i < size; ++i)
        lines += data[i] == '\n' || data[i] == '\r';
    if (imported > lines)
        std::abort();
    for (const std::string &node : after)
        if (after.count(node) != 1)
            std::abort(); // NODE is the key
    return 0;
}
