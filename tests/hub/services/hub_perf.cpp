/*
 * Times the hub's steps on a generated hub: hub_perf ROWS [HUBFILE].
 *
 * Makes HUBFILE (default: a file in /tmp) with ROWS managed systems unless it exists, then
 * sends the listing query and parses its answer into six columns, printing the time of each
 * step and the peak resident memory.
 */
#include "host/hostsvc.h"
#include "platform/hub/admin/hubadmin.h"
#include "platform/hostsvc/hxsession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{

// The program runs in one straight line: the hub file is made if missing, the session is pointed
// at it, the listing query is sent, its answer is parsed into a flat array of strings, and that
// array is freed. Each step is timed by taking a start point and handing it to this function,
// which uses the steady clock so that a change of the system time cannot distort a result.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool generate(const std::string &hub, long rows)
{
    if (hx::Status status = hub::createHub(hub); !status.ok()) {
        std::fprintf(stderr, "%s\n", status.message().c_str());
        return false;
    }
    std::FILE *csv = std::tmpfile();
    if (!csv)
        return false;
    // The header fixes the order of the eight fields that each row below must print.
    std::fputs("NODE,AFFINITIES,PRODUCT,VERSION,RESERVED,Q7ONLINE,THRUNODE,HOSTADDR\n", csv);
    static const char *const kProducts[] = {"WV", "YB", "KP", "GX", "GZ", "HV"};
    // Multiplying by 7919 scatters the node numbers, so rows arrive out of key order: with 10000
    // rows, i = 1 gives host0007919 and i = 2 gives host0005838. The numbers stay distinct unless
    // ROWS is a multiple of 7919. The address spreads i over three bytes: 70000 becomes
    // 10.1.17.112.
    for (long i = 0; i < rows; ++i)
        std::fprintf(csv,
                     "host%07ld:%s,%%IBM.STATIC%03ld000000000000000000000000000,%s,06.30.%02ld,"
                     "LVL=%02ld;BLD=240115;OS=linux;ARCH=x86_64;DATE=20240115,%s,RTEMS_%ld,"
                     "ip.pipe:#10.%ld.%ld.%ld[1918]<NM>host%07ld</NM>\n",
                     (i * 7919) % rows, kProducts[i % 6], i % 1000, kProducts[i % 6], i % 100,
                     i % 100, i % 3 ? "Y" : "N", i % 10, (i >> 16) & 255, (i >> 8) & 255, i & 255,
                     i);
    // The import reads from the current position, so without this it would start at the end of the
    // text.
    std::rewind(csv);
    std::size_t imported = 0;
    const hx::Status status = hub::importManagedSystems(hub, csv, "generated", &imported);
    std::fclose(csv);
    if (!status.ok())
        std::fprintf(stderr, "%s\n", status.message().c_str());
    return status.ok();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: hub_perf ROWS [HUBFILE]\n");
        return 2;
    }
    long rows = std::atol(argv[1]);
    // The row count is part of the default name, so each size keeps its own hub and a later run
    // skips generation.
    std::string hub = argc > 2 ? argv[2] : "/tmp/hub_perf_" + std::to_string(rows) + ".db";
    struct stat info;
    if (stat(hub.c_str(), &info) != 0) {
        auto start = std::chrono::steady_clock::now();
        if (!generate(hub, rows))
            return 1;
        std::printf("generated %ld rows in %.2f s\n", rows, secondsSince(start));
    }

    // The request below names no hub; it uses the session's path, which must therefore be set
    // first.
    hx::session().hubPath = hub;
    auto start = std::chrono::steady_clock::now();
    char *response = nullptr;
    int status = issueSoapRequest(
        nullptr,
        "SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM Q7SRV.INODESTS", 0,
        &response, nullptr);
    if (status != 0) {
        std::fprintf(stderr, "request failed: %d\n", status);
        return 1;
    }
    // Taken before the answer's size is looked up, so that the lookup is not counted as request
    // time.
    double requestTime = secondsSince(start);
    /* The whole answer: every response is kept whole. */
    std::size_t answerBytes = hx::session().responseText(response).size();

    start = std::chrono::steady_clock::now();
    int rowCount = 0;
    char **values = nullptr;
    // The 6 must match the number of columns in the query.
    status = parseSoapResponseIntoArray(response, &rowCount, 6, &values);
    double parseTime = secondsSince(start);
    if (status != 0) {
        std::fprintf(stderr, "parse failed: %d\n", status);
        return 1;
    }
    start = std::chrono::steady_clock::now();
    // Row r, column c is at values[r * 6 + c], and each string is its own allocation. The cast
    // widens the product before it is multiplied.
    for (long i = 0; i < static_cast<long>(rowCount) * 6; ++i)
        std::free(values[i]);
    std::free(values);
    double freeTime = secondsSince(start);

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so 204800 prints as 200.0. It is the peak of the whole
    // process, generation included when this run made the hub.
    std::printf("rows %d, response text %.1f MB\nrequest %.3f s, parse %.3f s, free %.3f s\n"
                "peak resident %.1f MB\n",
                rowCount, static_cast<double>(answerBytes) / 1e6, requestTime, parseTime, freeTime,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
