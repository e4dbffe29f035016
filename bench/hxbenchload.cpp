/*
 * hxbenchload: listings per second through hxhubd, as the host asks for them, without the
 * host's own work per listing, so that what is measured is the servers'.
 *
 *   hxbenchload CLIENTS SECONDS LOCATION [LOCATION...]
 *
 * CLIENTS threads, each with a client of its own, run the full listing's query again and
 * again for SECONDS (a bound on time; each thread also stops after 100,000 listings). Client i
 * uses LOCATION number i modulo their count, which may be a list of servers
 * ("unix:a,unix:b"). Every answer is read whole and checked (hub::answerOutcome: complete,
 * its trailer ok). Prints one line: "listings N failed F seconds S rate R per s";
 * exits 1 when a listing was cut short or malformed (a clean failure of a request is counted
 * in F, not an error).
 */
#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/client/hubclient.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

const char kListing[] =
    "SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM Q7SRV.INODESTS";
constexpr long kMaxListingsPerClient = 100000;

struct Totals {
    std::atomic<long> listings{0};
    std::atomic<long> failed{0};
    std::atomic<long> malformed{0};
};

/* Whether `answer` is one whole answer whose trailer says ok. */
bool whole(const hub::ByteBuffer &answer)
{
    return hub::answerOutcome(std::string_view(answer.data(), answer.size())).ok();
}

void client(const std::string &location, std::chrono::steady_clock::time_point end, Totals &totals)
{
    std::unique_ptr<hub::Client> hub = hub::makeClient(location);
    hub::ByteBuffer answer;
    for (long n = 0; n < kMaxListingsPerClient && std::chrono::steady_clock::now() < end; ++n) {
        answer.clear();
        const hx::Status status = hub->query(kListing, answer);
        if (!status.ok()) {
            ++totals.failed;
            hub = hub::makeClient(location); /* as a new command would */
            continue;
        }
        if (!whole(answer))
            ++totals.malformed;
        ++totals.listings;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: hxbenchload CLIENTS SECONDS LOCATION [LOCATION...]\n");
        return 64;
    }
    const int clients = std::atoi(argv[1]);
    const double seconds = std::atof(argv[2]);
    if (clients <= 0 || clients > 1024 || !(seconds > 0) || seconds > 3600) {
        std::fprintf(stderr, "hxbenchload: CLIENTS 1-1024, SECONDS up to 3600\n");
        return 64;
    }
    std::vector<std::string> locations(argv + 3, argv + argc);
    Totals totals;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back(client, locations[static_cast<std::size_t>(i) % locations.size()], end,
                             std::ref(totals));
    for (std::thread &thread : threads)
        thread.join();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("listings %ld failed %ld seconds %.2f rate %.1f per s\n", totals.listings.load(),
                totals.failed.load(), took, static_cast<double>(totals.listings.load()) / took);
    if (totals.malformed.load() != 0) {
        std::fprintf(stderr, "hxbenchload: %ld answers were not whole\n", totals.malformed.load());
        return 1;
    }
    return 0;
}
