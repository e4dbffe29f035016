/*
 * Runs one path of the module in a forked child with a chosen allocation failing, and judges the
 * result against a run in which nothing failed. sweepPath() calls observe() for each position; the
 * child, in childMain(), warms up, measures and sends length-prefixed fields through a pipe, which
 * the parent decodes into an Observed. The parent takes the fields in the order in which runOnce()
 * and then childMain() put them, so both sides have to change together. clean() checks what must
 * hold whatever failed, then sameEnd() and endedOutOfMemory() compare with the complete run.
 */
#include "tests/vrxcli/sweep/sweep.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/vrxcli/sweep/failingalloc.h"

#ifndef SWEEP_MODULE_PATH
#error "SWEEP_MODULE_PATH names the module to load"
#endif

namespace sweep
{

namespace
{

const char kModulePath[] = SWEEP_MODULE_PATH;

// ---- the report a child sends: length-prefixed fields -------------------------------------

class Writer
{
public:
    // The byte count comes first, so a field may hold colons, line ends or nothing: "ab" becomes
    // 2:ab and an empty text 0:.
    Writer &put(const std::string &field)
    {
        text_ += std::to_string(field.size()) + ":" + field;
        return *this;
    }
    Writer &put(long value) { return put(std::to_string(value)); }
    // A list is its element count and then its elements, each a field: {"a", "bc"} gives 1:2, 1:a
    // and 2:bc run together.
    Writer &put(const std::vector<std::string> &fields)
    {
        put(static_cast<long>(fields.size()));
        for (const std::string &f : fields)
            put(f);
        return *this;
    }
    const std::string &text() const { return text_; }

private:
    std::string text_;
};

// Walks a Writer's text from front to back. The first malformed field clears ok_ for good; from
// then on texts read as empty and numbers as 0, so observe() can read all its fields and ask once
// at the end. The text is held by reference and must outlive the reader.
class Reader
{
public:
    explicit Reader(const std::string &text) : text_(text) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == text_.size(); }

    std::string text()
    {
        std::size_t colon = text_.find(':', pos_);
        if (!ok_ || colon == std::string::npos) {
            ok_ = false;
            return "";
        }
        std::size_t length = std::strtoul(text_.c_str() + pos_, nullptr, 10);
        // Compares with what is left after the colon, because colon + 1 + length could wrap for a
        // huge length. In 5:abc three bytes are left, so the read fails.
        if (length > text_.size() - colon - 1) {
            ok_ = false;
            return "";
        }
        std::string field = text_.substr(colon + 1, length);
        pos_ = colon + 1 + length;
        return field;
    }
    long number() { return std::strtol(text().c_str(), nullptr, 10); }
    std::vector<std::string> list()
    {
        std::vector<std::string> fields(static_cast<std::size_t>(number()));
        for (std::string &f : fields)
            f = text();
        return fields;
    }

private:
    const std::string &text_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// A pipe may take fewer bytes than offered, so the loop goes on from `done`. An interrupted call
// is repeated, and any other failure gives false.
bool writeAll(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns once the write ends of the pipe are closed and read() gives 0. A read error ends it too,
// leaving a shortened text for the Reader to notice.
std::string readAll(int fd)
{
    std::string bytes;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

// ---- what the fake host recorded, as texts -----------------------------------------------

std::string joined(const std::vector<std::string> &texts)
{
    // Brackets keep the boundaries visible: {"a", ""} gives [a][], while an empty list gives an
    // empty string.
    std::string out;
    for (const std::string &t : texts)
        out += "[" + t + "]";
    return out;
}

std::vector<std::string> recordedRequests()
{
    std::vector<std::string> out;
    for (const fakehost::Request &r : fakehost::state().requests)
        out.push_back(r.query + " -> " + std::to_string(r.status));
    return out;
}

// Each table becomes one text, so a table with a row missing differs as a whole and isPrefix()
// rejects it.
std::vector<std::string> recordedTables()
{
    std::vector<std::string> out;
    for (const fakehost::Table &t : fakehost::state().tables) {
        std::ostringstream text;
        text << t.resourceFile << " " << t.columns << " columns " << t.rowCount << " rows (" << t.a
             << "," << t.b << "," << t.c << ") " << joined(t.headings);
        for (const std::vector<std::string> &row : t.rows)
            text << "\n  " << joined(row);
        out.push_back(text.str());
    }
    return out;
}

// A null parameter array is written as (null), which keeps it distinct from an array without
// entries.
std::vector<std::string> recordedMessages()
{
    std::vector<std::string> out;
    for (const fakehost::Message &m : fakehost::state().messages) {
        std::ostringstream text;
        text << (m.kind == fakehost::Message::kDisplayMsg ? "displayMsg " : "displayCliXmlMsg ")
             << m.key << " " << m.file << " " << m.count << " " << m.a << " " << m.flag << " "
             << (m.paramsNull ? "(null)" : joined(m.params));
        out.push_back(text.str());
    }
    return out;
}

std::vector<std::string> recordedOutputs()
{
    std::vector<std::string> out;
    for (const fakehost::Output &o : fakehost::state().outputs)
        out.push_back("[" + o.text + "] [" + o.separator + "] " + std::to_string(o.a) + "," +
                      std::to_string(o.b) + "," + std::to_string(o.c));
    return out;
}

// Calling an empty std::function would throw, and a path may leave `kept` or `results` null. Such
// a text is empty before and after the call, and so compares equal.
std::string applied(const std::function<std::string(Run &)> &describe, Run &run)
{
    return describe ? describe(run) : std::string();
}

// ---- one run, in the child -----------------------------------------------------------------

enum Escape { kNothing, kBoundsException, kStdException, kOtherException };

// The text becomes Observed::abnormal in the parent, where empty means that nothing escaped.
const char *escapeText(Escape escape)
{
    switch (escape) {
    case kBoundsException: return "VRX::IndexOutOfBoundsException left the module";
    case kStdException: return "a std::exception left the module";
    case kOtherException: return "an exception left the module";
    default: return "";
    }
}

// Runs the path's calls with the allocator armed; nothing here may allocate but the module.
Escape callArmed(const Path &path, Run &run, unsigned long failAt)
{
    // The outcome is kept as an enum, since building a text here would allocate while the
    // allocator is armed. The handlers let no exception through, so disarm() is reached after a
    // throw as well.
    Escape escape = kNothing;
    failalloc::arm(failAt);
    try {
        path.call(run);
    } catch (const VRX::IndexOutOfBoundsException &) {
        escape = kBoundsException;
    } catch (const std::exception &) {
        // std::bad_alloc lands here, so an allocation failure that the module lets through counts
        // as abnormal, not as a documented end.
        escape = kStdException;
    } catch (...) {
        escape = kOtherException;
    }
    failalloc::disarm();
    return escape;
}

// Loads the module, runs the path, reports (when `out` is given) and unloads it.
bool runOnce(const Path &path, unsigned long failAt, Writer *out)
{
    // Declared before `run` and so destroyed after it: Run refers to the module's exports, which
    // must still exist while it is in use.
    LoadedModule module(kModulePath);
    if (!module.loaded()) {
        if (out != nullptr)
            out->put("cannot load the module: " + module.error());
        return false;
    }
    Run run(module.exports());
    if (path.prepare)
        path.prepare(run);
    // Made before arming, so that building this text is neither counted nor made to fail.
    const std::string keptBefore = applied(path.kept, run);
    const Escape escape = callArmed(path, run, failAt);
    if (out != nullptr) {
        const bool injected = failalloc::injected();
        const unsigned long attempts = failalloc::attempts();
        // The two flags travel as one-character strings, so the parent gets each back as the first
        // character of its field.
        out->put(escapeText(escape))
            .put(injected ? 1L : 0L)
            .put(static_cast<long>(attempts))
            .put(run.buffer.sentinelIntact() ? 1L : 0L)
            .put(static_cast<long>(run.rc))
            .put(std::string(run.buffer.text()))
            .put(std::string(1, run.completion))
            .put(std::string(1, run.queryReady))
            .put(keptBefore)
            .put(applied(path.kept, run))
            .put(applied(path.results, run))
            .put(recordedRequests())
            .put(recordedTables())
            .put(recordedMessages())
            .put(recordedOutputs());
    }
    *module.exports().m_currentAgentInfo = nullptr;
    return true;
}

// Returns 0 when both parts of the report were sent, 3 when a warm-up could not load the module
// and 4 when a write failed. observe() uses the value as the child's exit code.
int childMain(const Path &path, unsigned long failAt, int fd)
{
    failalloc::exempt(&fakehost::insideHost);
    fakehost::reset();
    // The warm-up, twice: the dynamic loader keeps its table for finding objects in two
    // segments that it allocates in turn, so only a second load leaves it at its steady size.
    for (int warmUp = 0; warmUp < 2; ++warmUp) {
        // The warm-up runs without a writer, so after a failed load the run is repeated with one
        // to obtain the loader's reason for the parent.
        if (!runOnce(path, failalloc::kNever, nullptr)) {
            Writer why;
            runOnce(path, failAt, &why);
            writeAll(fd, why.text());
            return 3;
        }
        fakehost::reset();
    }

    // Whatever is allocated from here on has to be released before `leaked` is worked out, which
    // is why the report lives in a block of its own.
    const long baseline = failalloc::liveBlocks();
    {
        Writer report;
        runOnce(path, failAt, &report);
        if (!writeAll(fd, report.text()))
            return 4;
    }
    fakehost::reset();
    const long leaked = failalloc::liveBlocks() - baseline;
    const bool unloaded = !LoadedModule::stillMapped(kModulePath);
    // Built after `leaked` is fixed, so its own allocations stay out of the figure. The parent
    // reads it as the continuation of the first part.
    Writer tail;
    tail.put(leaked).put(unloaded ? 1L : 0L);
    return writeAll(fd, tail.text()) ? 0 : 4;
}

std::string describeStatus(int status)
{
    if (WIFSIGNALED(status))
        return "the child was killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "the child exited with " + std::to_string(WEXITSTATUS(status));
    return "";
}

// ---- the checks ------------------------------------------------------------------------

bool isPrefix(const std::vector<std::string> &part, const std::vector<std::string> &whole)
{
    // Equal lists and an empty `part` pass. If the complete run sent {q1, q2, q3}, then {q1, q2}
    // passes and {q2} fails at the first element.
    if (part.size() > whole.size())
        return false;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] != whole[i])
            return false;
    }
    return true;
}

std::string lines(const std::vector<std::string> &texts)
{
    std::string out;
    for (const std::string &t : texts)
        out += "\n    " + t;
    return out.empty() ? " (none)" : out;
}

std::string show(const Observed &o)
{
    std::ostringstream text;
    text << "rc " << o.rc << ", message [" << o.msg << "], completion '" << o.completion
         << "', query ready '" << o.queryReady << "'\n  kept [" << o.keptBefore << "] -> ["
         << o.keptAfter << "]\n  results [" << o.results << "]\n  requests" << lines(o.requests)
         << "\n  tables" << lines(o.tables) << "\n  messages" << lines(o.messages) << "\n  outputs"
         << lines(o.outputs);
    return text.str();
}

// Attempts and leaks are left out: a failure that changed nothing else may still change the number
// of allocations, and clean() looks at leaks.
bool sameEnd(const Observed &a, const Observed &b)
{
    return a.rc == b.rc && a.msg == b.msg && a.completion == b.completion &&
           a.queryReady == b.queryReady && a.keptAfter == b.keptAfter && a.results == b.results &&
           a.requests == b.requests && a.tables == b.tables && a.messages == b.messages &&
           a.outputs == b.outputs;
}

// The run ended as running out of memory is documented to end.
testing::AssertionResult endedOutOfMemory(const Path &path, const Observed &run,
                                          const Observed &complete)
{
    const OutOfMemory &expected = path.outOfMemory;
    // A function without a message buffer leaves it as the complete run does.
    const std::string expectedMsg = expected.msg != nullptr ? expected.msg : complete.msg;
    std::vector<std::string> wrong;
    // For a function without a result the path expects kNoResult, the value Run starts with, so no
    // special case is needed.
    if (run.rc != expected.rc)
        wrong.push_back("code " + std::to_string(run.rc) + ", not " + std::to_string(expected.rc));
    if (run.msg != expectedMsg)
        wrong.push_back("message [" + run.msg + "], not [" + expectedMsg + "]");
    if (run.completion != expected.completion)
        wrong.push_back(std::string("completion flag '") + run.completion + "', not '" +
                        expected.completion + "'");
    if (run.queryReady != expected.queryReady)
        wrong.push_back(std::string("query-ready flag '") + run.queryReady + "', not '" +
                        expected.queryReady + "'");
    // Compared within this run and not with the complete one, which may have changed the value by
    // succeeding.
    if (run.keptAfter != run.keptBefore)
        wrong.push_back("changed [" + run.keptBefore + "] to [" + run.keptAfter + "]");
    // A failure may stop the work at any point, so fewer requests are accepted, but those sent
    // must be the complete run's first ones in the same order. The same goes for the three lists
    // below.
    if (!isPrefix(run.requests, complete.requests))
        wrong.push_back("requests that the complete run did not send");
    if (!isPrefix(run.tables, complete.tables))
        wrong.push_back("a table that the complete run did not print");
    if (!isPrefix(run.messages, complete.messages))
        wrong.push_back("a message that the complete run did not show");
    if (!isPrefix(run.outputs, complete.outputs))
        wrong.push_back("an output that the complete run did not write");
    if (wrong.empty())
        return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "neither the complete run's end nor out of memory:";
    for (const std::string &w : wrong)
        failure << "\n  - " << w;
    failure << "\nthis run:\n  " << show(run) << "\nthe complete run:\n  " << show(complete);
    return failure;
}

testing::AssertionResult clean(const Observed &o)
{
    std::vector<std::string> wrong;
    if (!o.abnormal.empty())
        wrong.push_back(o.abnormal);
    if (o.leaked != 0)
        wrong.push_back(std::to_string(o.leaked) + " blocks leaked");
    if (!o.sentinelIntact)
        wrong.push_back("written past the message buffer, or its pointer replaced");
    // Globals are constructed at load, so a module that stays mapped would carry state from the
    // warm-up into the measured run.
    if (!o.unloaded)
        wrong.push_back("the module stayed loaded, so its globals were not fresh");
    if (wrong.empty())
        return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    for (const std::string &w : wrong)
        failure << "\n  - " << w;
    return failure;
}

} // namespace

// free() ignores null, so a path that received nothing needs no care. This happens before
// childMain() counts, so neither block shows up as a leak.
Run::~Run()
{
    std::free(delivered);
    std::free(list);
}

// Drops what is not a letter or digit and capitalises the character after it, as GoogleTest names
// allow no blanks or punctuation: "types, nothing found" becomes TypesNothingFound.
std::string testName(const Path &path)
{
    std::string name;
    bool upper = true;
    for (char c : path.name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

Observed observe(const Path &path, unsigned long failAt)
{
    Observed o;
    int fds[2];
    if (::pipe(fds) != 0) {
        o.abnormal = "no pipe";
        return o;
    }
    // Text still buffered at the fork would exist in both processes and be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        o.abnormal = "no fork";
        return o;
    }
    if (child == 0) {
        ::close(fds[0]);
        int code = childMain(path, failAt, fds[1]);
        ::close(fds[1]);
        std::fflush(stdout);
        ::_exit(code); // no exit handlers: nothing of the test framework runs in the child
    }
    ::close(fds[1]);
    // Must come before waitpid(): a report larger than the pipe holds blocks the child until it is
    // read, and both would wait forever. The parent's write end is closed first, or the end of the
    // data would never be seen.
    const std::string report = readAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    Reader in(report);
    o.abnormal = in.text();
    o.injected = in.number() != 0;
    o.attempts = static_cast<unsigned long>(in.number());
    o.sentinelIntact = in.number() != 0;
    o.rc = static_cast<int>(in.number());
    o.msg = in.text();
    // Taking [0] of an empty std::string gives the null character, so a missing field does no harm
    // here.
    o.completion = in.text()[0];
    o.queryReady = in.text()[0];
    o.keptBefore = in.text();
    o.keptAfter = in.text();
    o.results = in.text();
    o.requests = in.list();
    o.tables = in.list();
    o.messages = in.list();
    o.outputs = in.list();
    o.leaked = in.number();
    o.unloaded = in.number() != 0;
    // A bad exit already explains a short report, so "incomplete report" is added just for a child
    // that exited with 0. Leftover bytes count as well as missing ones.
    const std::string ended = describeStatus(status);
    if (!ended.empty())
        o.abnormal += (o.abnormal.empty() ? "" : "; ") + ended;
    else if (!in.ok() || !in.atEnd())
        o.abnormal += (o.abnormal.empty() ? "" : "; ") + std::string("incomplete report");
    return o;
}

unsigned long sweepPath(const Path &path)
{
    const Observed complete = observe(path, failalloc::kNever);
    EXPECT_TRUE(clean(complete)) << "the run without failures";
    EXPECT_FALSE(complete.injected);
    // Without a sound reference the comparisons below would mean nothing.
    if (!clean(complete))
        return 0;

    const unsigned long total = complete.attempts;
    unsigned long absorbed = 0;
    // With 3 allocations in the complete run, n = 1 to 3 each have one to fail and n = 4 has none;
    // that last run must end like the complete one.
    for (unsigned long n = 1; n <= total + 1; ++n) {
        SCOPED_TRACE(path.name + ", allocation " + std::to_string(n) + " of " +
                     std::to_string(total) + " failing");
        const Observed run = observe(path, n);
        EXPECT_TRUE(clean(run));
        if (!run.abnormal.empty())
            continue; // what it reported is not to be trusted
        if (!run.injected) {
            EXPECT_EQ(n, total + 1) << "a run completed before its last allocation failed";
            EXPECT_TRUE(sameEnd(run, complete))
                << show(run) << "\nthe complete run:\n  " << show(complete);
            break;
        }
        // The failure happened but changed nothing that sameEnd() compares, which is accepted and
        // tallied.
        if (sameEnd(run, complete)) {
            ++absorbed;
            continue;
        }
        EXPECT_TRUE(endedOutOfMemory(path, run, complete));
    }
    std::printf("[  sweep   ] %s: %lu allocations, each failed in turn (%lu without effect)\n",
                path.name.c_str(), total, absorbed);
    testing::Test::RecordProperty("allocations", static_cast<int>(total));
    return total;
}

} // namespace sweep
