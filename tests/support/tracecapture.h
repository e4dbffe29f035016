/*
 * The trace facility's lines, captured in a file of the test's own while this lives: the
 * destination and the levels are set on construction and put back (standard error, nothing
 * traced) on destruction.
 */
#ifndef TESTS_SUPPORT_TRACECAPTURE_H
#define TESTS_SUPPORT_TRACECAPTURE_H

#include "tests/support/scratchdir.h"

#include <string>
#include <vector>

namespace hxtest
{

class TraceCapture
{
public:
    /* `levels` as HX_TRACE takes them ("all", "flow,error", ...). */
    explicit TraceCapture(const char *levels = "all");
    ~TraceCapture();
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    const std::string &path() const { return path_; }
    /* Everything written so far. */
    std::string text() const;
    /* The lines written so far, each whole, prefix included. */
    std::vector<std::string> lines() const;
    /* True when some line holds `piece`. */
    bool has(const std::string &piece) const { return text().find(piece) != std::string::npos; }

private:
    ScratchDir dir_;
    std::string path_;
};

} // namespace hxtest

#endif /* TESTS_SUPPORT_TRACECAPTURE_H */
