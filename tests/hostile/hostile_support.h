/*
 * Support for the hostile-hub and hostile-argument tests: hxcli runs measured for wall time
 * and peak memory, and hubs of any size written in one transaction.
 */
#ifndef TESTS_HOSTILE_HOSTILE_SUPPORT_H
#define TESTS_HOSTILE_HOSTILE_SUPPORT_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace hostile {

/* One run of hxcli and what it cost. */
struct Outcome {
    int exitCode = -1; /* -1 when hxcli did not exit normally (a crash) */
    int signal = 0;    /* the signal that ended it, if any */
    std::string out;
    std::string err;
    double seconds = 0;  /* wall time */
    long peakKib = 0;    /* peak resident set of the process */
};

/* Runs the built hxcli with `args` and HX_HUB, HX_TRACE and HX_TRACE_FILE removed from the
 * environment. HX_E2E_WRAPPER, when set, is put before the program as the end-to-end tests
 * do (so that a run can be watched by a memory checker). */
Outcome hxcli(const std::vector<std::string> &args);

/* hxcli --hub HUB --output FORMAT listsystems ARGS... */
Outcome list(const std::string &hub, const std::vector<std::string> &args,
         const char *format = "csv");

/* True when runs go through HX_E2E_WRAPPER: their time and memory are the wrapper's. */
bool wrapped();

/* A row of INODESTS; nullopt is SQL NULL. In column order: NODE, AFFINITIES, PRODUCT,
 * VERSION, RESERVED, Q7ONLINE, THRUNODE, HOSTADDR. */
using Row = std::vector<std::optional<std::string_view>>;

/* Writes a hub file: its tables, the test's user authorised, then rows added one by one
 * through a prepared insert, all in one transaction that close() (or the destructor)
 * commits. `createInodests` replaces the standard INODESTS table when not empty. */
class HubWriter {
public:
    explicit HubWriter(const std::string &path, const std::string &createInodests = "");
    ~HubWriter();
    HubWriter(const HubWriter &) = delete;
    HubWriter &operator=(const HubWriter &) = delete;

    /* Adds one row; a text may hold any bytes, NUL included. */
    void add(const Row &row);
    /* Runs one SQL text inside the transaction. */
    void exec(const std::string &sql);
    void close();

private:
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
    int columns_ = 8;
};

/* The bound that a hostile run must stay within, from a reference run of the same size:
 * `factor` times its time and memory plus a constant for start-up (memory is not compared
 * in a sanitizer build). Reports both figures. */
void expectWithinBounds(const Outcome &hostile, const Outcome &reference, const char *what,
                        double factor = 3.0);

/* Number of lines in `text`. */
long lines(const std::string &text);

} // namespace hostile

#endif /* TESTS_HOSTILE_HOSTILE_SUPPORT_H */
