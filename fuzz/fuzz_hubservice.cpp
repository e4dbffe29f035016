// Fuzzes the hub service's handling of a connection: any bytes, arriving in pieces of any
// size, are read as HTTP requests by the server's connection code and answered, against a
// small hub, without a crash, a leak, undefined behaviour or a wait.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fuzz/fuzzscratch.h"
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/service/hubhttpconnection.h"

namespace
{

/* A connection whose peer sends `input` in pieces of `piece` bytes and reads everything. */
class MemoryTransport : public hub::Transport
{
public:
    MemoryTransport(const std::uint8_t *data, std::size_t size, std::size_t piece)
        : data_(data), size_(size), piece_(piece)
    {
    }

    hub::Io waitForRequest(hub::ServiceClock::time_point, int) override
    {
        return at_ < size_ ? hub::Io::kDone : hub::Io::kClosed;
    }
    hub::Io readSome(char *data, std::size_t size, std::size_t &got,
                     hub::ServiceClock::time_point) override
    {
        got = std::min({size, piece_, size_ - at_});
        if (got == 0)
            return hub::Io::kClosed;
        std::memcpy(data, data_ + at_, got);
        at_ += got;
        return hub::Io::kDone;
    }
    hub::Io writeAll(const char *, std::size_t, hub::ServiceClock::time_point) override
    {
        return hub::Io::kDone;
    }
    const std::string &failure() const override { return failure_; }

private:
    const std::uint8_t *data_;
    std::size_t size_, piece_, at_ = 0;
    std::string failure_;
};

std::string hubDir, hubPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    hubDir = fuzzing::scratchDirectory("fuzz_hubservice");
    hubPath = hubDir + "/hub.db";
    const std::string csv = hubDir + "/systems.csv";
    std::FILE *file = std::fopen(csv.c_str(), "w+");
    std::fputs("NODE,PRODUCT,VERSION,Q7ONLINE,THRUNODE,HOSTADDR\n"
               "hostA:WV,WV,06.30,Y,HUB,ip.pipe:#10.0.0.1[1918]<NM>hostA</NM>\n"
               "HUB,HV,06.30,Y,HUB,\n",
               file);
    std::rewind(file);
    hx::Status made = hub::createHub(hubPath);
    if (made.ok())
        made = hub::importManagedSystems(hubPath, file, "systems.csv", nullptr);
    if (made.ok())
        made = hub::authorizeUsers(hubPath, {"fuzzer"});
    if (!made.ok()) {
        std::fprintf(stderr, "fuzz_hubservice: no hub made: %s\n", made.message().c_str());
        std::abort();
    }
    std::fclose(file);
    unlink(csv.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    /* The first byte chooses the pieces' size, so that partial reads are explored too. */
    const std::size_t piece = 1 + data[0] % 64 * (data[0] >= 128 ? 64 : 1);
    MemoryTransport transport(data + 1, size - 1, piece);
    hub::ServiceLimits limits;
    limits.maxBodyBytes = 4096;
    limits.maxHeaderBytes = 2048;
    hub::HubConnection connection(hubPath);
    const hub::Peer peer{"fuzz", data[0] % 2 ? "fuzzer" : "stranger"};
    hub::serveConnection(transport, peer, connection, limits, -1, [](const std::string &) {});
    return 0;
}
