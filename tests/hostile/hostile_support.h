/*
 * Support for the hostile-hub and hostile-argument tests: hxcli runs measured for wall time
 * and peak memory, and hubs of any size written in one transaction.
 */
#ifndef TESTS_HOSTILE_HOSTILE_SUPPORT_H
#define TESTS_HOSTILE_HOSTILE_SUPPORT_H

#include "tests/support/hubfiles.h"
#include "tests/support/process.h"

#include <string>
#include <vector>

namespace hostile
{

/* One run of hxcli and what it cost: exitCode -1 and the signal when one ended it. */
struct Outcome : hxtest::Result {
    long peakKib = 0; /* peak resident set of the process */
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

using hxtest::HubWriter;
using hxtest::Row;

/* The bound that a hostile run must stay within, from a reference run of the same size:
 * `factor` times its time and memory plus a constant for start-up (memory is not compared
 * in a sanitizer build). Reports both figures. */
void expectWithinBounds(const Outcome &hostile, const Outcome &reference, const char *what,
                        double factor = 3.0);

/* Number of lines in `text`. */
long lines(const std::string &text);

} // namespace hostile

#endif /* TESTS_HOSTILE_HOSTILE_SUPPORT_H */
