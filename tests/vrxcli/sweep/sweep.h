// The allocation-failure sweep: one path of the module run again and again, the N-th
// allocation failing, for N = 1, 2, ... until a run completes without a failure.
//
// Each run happens in a forked child (fresh module globals) that first warms up (loads the
// module, runs the path, unloads it: stdio buffers, the loader's caches and the libraries'
// one-time set-up are in place afterwards), then takes the count of live blocks, loads the
// module, runs the path with the N-th allocation failing, unloads the module, resets the
// fake host and counts again. The parent checks each run against the run without failures:
//   - the child ended normally, and no exception left the module;
//   - nothing leaked and nothing was written past the message buffer;
//   - either the run ended exactly as the run without failures did (the failure changed
//     nothing), or it ended as running out of memory is documented to end (code, message
//     reference, flags), left what a failure must leave unchanged, and did with the host
//     only a first part of what the run without failures did (requests, tables, messages).
// Only the allocations made on the module's behalf count: the fake host's services are
// exempt (fakehost::insideHost).
#ifndef TESTS_VRXCLI_SWEEP_SWEEP_H
#define TESTS_VRXCLI_SWEEP_SWEEP_H

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/vrxstring.h"
#include "tests/vrxcli/clitest.h"
#include "tests/support/fakehost.h"
#include "tests/vrxcli/sweep/loadedmodule.h"
#include "vrx/vrxarryi.h"

namespace sweep
{

/* The code of a function without a result, and a flag that nothing has written. */
const int kNoResult = -999;
const char kUntouched = '-';

/* What one run sets up and holds. The path's inputs and the values the module delivers
 * live here, so that they are released before the live blocks are counted again. */
struct Run {
    explicit Run(const Exports &exports) : module(exports) {}
    ~Run();
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    char **msgBuf() { return buffer.slot(); }
    /* Makes `agent` the module's current record (for the family's utilities). */
    void useRecord() { *module.m_currentAgentInfo = &agent; }

    const Exports &module;
    fakehost::MessageBuffer buffer;
    char completion = kUntouched;
    char queryReady = kUntouched;
    int rc = kNoResult;
    AgentInfo agent{};
    int handle = 0, context = 0; /* the request handle and context passed to the module */

    /* Scratch for the paths. */
    std::unique_ptr<clitest::Argv> argv;
    std::vector<std::string> responses; /* response texts handed to process operations */
    std::string text;                   /* a text the module may write into */
    VRX::String input, output;
    VRX::Array<VRX::String> names, values;
    char *delivered = nullptr; /* a malloc'ed text the module handed out */
    char **list = nullptr;     /* an array the module handed out (not its texts) */
    int count = -1;
    int online = -1;
};

/* How running out of memory ends the path's function: its code (kNoResult: none), the
 * message reference it leaves (null: it has no message buffer, which stays as it was) and
 * the two flags (kUntouched: left alone). */
struct OutOfMemory {
    int rc;
    const char *msg;
    char completion;
    char queryReady;
};

/* One main path of the module. */
struct Path {
    std::string name;
    OutOfMemory outOfMemory;
    std::function<void(Run &)> prepare;     /* scripts the host and sets the inputs */
    std::function<void(Run &)> call;        /* the module calls, and nothing else that allocates */
    std::function<std::string(Run &)> kept; /* what a failure leaves as it was; may be null */
    std::function<std::string(Run &)> results; /* further results; may be null */
};

/* Prints the path's name (parameterised tests). */
inline std::ostream &operator<<(std::ostream &out, const Path &path)
{
    return out << path.name;
}
std::string testName(const Path &path);

/* What one run left. */
struct Observed {
    std::string abnormal; /* how the child ended, when not normally; or what escaped */
    bool injected = false;
    unsigned long attempts = 0;
    long leaked = 0;
    bool unloaded = false;
    bool sentinelIntact = false;

    int rc = kNoResult;
    std::string msg;
    char completion = kUntouched;
    char queryReady = kUntouched;
    std::string keptBefore, keptAfter;
    std::string results;
    std::vector<std::string> requests, tables, messages, outputs;
};

/* Runs `path` once in a child, the failAt-th allocation failing (failalloc::kNever: none). */
Observed observe(const Path &path, unsigned long failAt);

/* Sweeps `path` with GoogleTest expectations; returns the number of allocations of the run
 * without failures. */
unsigned long sweepPath(const Path &path);

} // namespace sweep

#endif
