/*
 * Runs hxcli as the child of a small measuring program and judges what the run cost. The listing
 * helper only builds arguments; the runner joins the process result with the figures left in a
 * scratch file, and the bounds check compares two such outcomes.
 */
#include "tests/hostile/hostile_support.h"

#include "tests/support/files.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace hostile
{

bool wrapped()
{
    return !hxtest::wrapperWords().empty();
}

Outcome hxcli(const std::vector<std::string> &args)
{
    hxtest::ScratchDir dir;
    const std::string figuresPath = dir.file("figures");
    // The measuring program comes first because it takes the figures path and runs all the words
    // after it as the command.
    std::vector<std::string> words = {MEASURE_PATH, figuresPath};
    const std::vector<std::string> wrapper = hxtest::wrapperWords();
    words.insert(words.end(), wrapper.begin(), wrapper.end());
    words.push_back(hxtest::hxcliPath());
    words.insert(words.end(), args.begin(), args.end());
    Outcome run;
    // Assigns only the base part, so peakKib stays 0 until the figures are read.
    static_cast<hxtest::Result &>(run) = hxtest::runWords(words);
    int signal = 0;
    if (std::sscanf(hxtest::readFile(figuresPath).c_str(), "%ld %d", &run.peakKib, &signal) != 2)
        ADD_FAILURE() << "no figures from " << MEASURE_PATH << ": " << run.err;
    else if (signal != 0) {
        // The measuring program survives its child and exits with 128 + the signal, so a kill by
        // signal 9 arrives as exit code 137; this turns it back into signal 9 and -1.
        run.signal = signal;
        run.exitCode = -1;
    }
    return run;
}

Outcome list(const std::string &hub, const std::vector<std::string> &args, const char *format)
{
    std::vector<std::string> all = {"--hub", hub, "--output", format, "listsystems"};
    all.insert(all.end(), args.begin(), args.end());
    return hxcli(all);
}

void expectWithinBounds(const Outcome &hostile, const Outcome &reference, const char *what,
                        double factor)
{
    /* Start-up (loading the module, the resource files and the hub) is not proportional. */
    const double startupSeconds = 0.5;
    const long startupKib = 16 * 1024;
    std::printf("[ figures  ] %s: %.2f s, %ld KiB; reference %.2f s, %ld KiB\n", what,
                hostile.seconds, hostile.peakKib, reference.seconds, reference.peakKib);
    // With factor 3, a reference of 2 s allows 6.5 s.
    EXPECT_LE(hostile.seconds, factor * reference.seconds + startupSeconds)
        << what << ": wall time against the reference's " << reference.seconds << " s";
#ifndef HX_SANITIZE
    EXPECT_LE(hostile.peakKib,
              static_cast<long>(factor * static_cast<double>(reference.peakKib)) + startupKib)
        << what << ": peak memory against the reference's " << reference.peakKib << " KiB";
#else
    /* AddressSanitizer holds freed blocks in quarantine (up to 256 MiB) before reusing them,
     * so the peak grows with the number of allocations, whatever the program keeps. */
    (void)startupKib;
#endif
}

long lines(const std::string &text)
{
    // Counts newlines, so an unterminated last line is left out: "a\nb" gives 1.
    return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace hostile
