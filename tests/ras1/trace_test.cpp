// The trace facility and the module's trace pattern.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/ras1.h"
#include "vrx/cli/vrxclitrace.h"

namespace
{

// Counts calls of counted(), so a test can tell whether the detail macro evaluated its argument;
// SetUp puts it back to 0.
int evaluations = 0;
const char *counted(const char *text)
{
    ++evaluations;
    return text;
}

// Has two ways out, so the exit line is checked for both: rc 7 is above 5 and returns 14, rc 1
// returns 1 unchanged. The macros write the function name in front of each text.
int tracedWithResult(int rc)
{
    VRXCLI_TRACE_RESULT("tracedWithResult");
    VRXCLI_DETAIL("detail value = [%s]", counted("d"));
    VRXCLI_ERROR("error value = [%d]", rc);
    if (rc > 5)
        VRXCLI_RETURN(rc * 2);
    VRXCLI_RETURN(rc);
}

void tracedWithoutResult()
{
    VRXCLI_TRACE("tracedWithoutResult");
}

class TraceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkstemp writes the chosen name over the X's, so this must be a writable array. Only the
        // name is wanted, hence the close right after.
        char name[] = "/tmp/trace_test_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
        ASSERT_EQ(RAS1_SetDestination(path_.c_str()), 0);
        evaluations = 0;
    }
    void TearDown() override
    {
        // The trace is taken off the file before the file is removed, and the levels are cleared
        // so that they don't carry over to the next test.
        RAS1_SetDestination(nullptr);
        RAS1_SetLevels(nullptr);
        std::remove(path_.c_str());
    }

    // "<unit> <text>" of every line written so far; each line's prefix must be
    // "<date> <time>.<microseconds> [<unit>:<line>] ".
    std::vector<std::string> lines() const
    {
        std::ifstream in(path_);
        std::vector<std::string> out;
        std::string line;
        static const std::regex prefix(
            R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6} \[([A-Za-z]+):(\d+)\] $)");
        while (std::getline(in, line)) {
            std::size_t textStart = line.find("] ");
            std::smatch m;
            // Cuts after the first "] ", so a later "] " inside the traced text stays in the text.
            // A line without it gives an empty head, which fails the match.
            std::string head = line.substr(0, textStart == std::string::npos ? 0 : textStart + 2);
            EXPECT_TRUE(std::regex_match(head, m, prefix)) << line.substr(0, 200);
            // A match has three entries: the whole prefix, the unit and the line number. After a
            // mismatch m is empty, so the line is reported above and left out of the result.
            if (m.size() == 3)
                out.push_back(m[1].str() + " " + line.substr(textStart + 2));
        }
        return out;
    }

    std::string path_;
};

using Lines = std::vector<std::string>;

TEST_F(TraceTest, LevelsSelectWhatIsWritten)
{
    struct Case {
        const char *levels;
        Lines expected;
        int evaluations;
    };
    // The mixed entry shows that case and blanks around a name don't matter and that an unknown
    // name is skipped without spoiling the others.
    const Case cases[] = {
        {nullptr, {}, 0},
        {"", {}, 0},
        {"flow", {"tracedWithResult Entry", "tracedWithResult Exit: rc=14"}, 0},
        {"detail", {"tracedWithResult detail value = [d]"}, 1},
        {"error", {"tracedWithResult error value = [7]"}, 0},
        {" Flow , ERROR,bogus",
         {"tracedWithResult Entry", "tracedWithResult error value = [7]",
          "tracedWithResult Exit: rc=14"},
         0},
        {"all",
         {"tracedWithResult Entry", "tracedWithResult detail value = [d]",
          "tracedWithResult error value = [7]", "tracedWithResult Exit: rc=14"},
         1},
    };
    for (const Case &c : cases) {
        // Each case starts with a new file; otherwise lines() would also return what the earlier
        // cases wrote.
        RAS1_SetDestination(nullptr);
        std::remove(path_.c_str());
        ASSERT_EQ(RAS1_SetDestination(path_.c_str()), 0);
        evaluations = 0;
        RAS1_SetLevels(c.levels);
        EXPECT_EQ(tracedWithResult(7), 14);
        EXPECT_EQ(lines(), c.expected) << (c.levels ? c.levels : "(null)");
        EXPECT_EQ(evaluations, c.evaluations) << "detail values computed only when on";
    }
}

TEST_F(TraceTest, ExitWithoutResultAndLineNumbers)
{
    RAS1_SetLevels("flow");
    tracedWithoutResult();
    // With no result to show, the exit line ends after "Exit" and has no "rc=" part.
    EXPECT_EQ(lines(), (Lines{"tracedWithoutResult Entry", "tracedWithoutResult Exit"}));
}

TEST_F(TraceTest, UnitsSyncOnlyWhenTheGenerationMoves)
{
    static RAS1_Unit unit = RAS1_UNIT_INIT("probe");
    EXPECT_EQ(unit.generation, 0u) << "units start at generation 0";
    EXPECT_GE(RAS1_generation, 1u) << "the facility starts at 1";

    RAS1_SetLevels("error");
    // Read after the levels were set, so this is the generation that the sync must copy into the
    // unit.
    unsigned generation = RAS1_generation;
    EXPECT_EQ(RAS1_Sync(&unit), RAS1_FLAG_ERROR);
    EXPECT_EQ(unit.generation, generation);
    EXPECT_EQ(unit.flags, RAS1_FLAG_ERROR);

    RAS1_SetLevels("flow,detail");
    EXPECT_NE(RAS1_generation, generation) << "changing the levels moves the generation";

    // A traced function picks up the new levels at its next call.
    tracedWithResult(1);
    EXPECT_EQ(lines(), (Lines{"tracedWithResult Entry", "tracedWithResult detail value = [d]",
                              "tracedWithResult Exit: rc=1"}));
}

TEST_F(TraceTest, LongLinesAreWrittenWhole)
{
    static RAS1_Unit unit = RAS1_UNIT_INIT("long");
    // The text comes to 100002 characters with its brackets, so a cut at any shorter length would
    // show in the comparison.
    std::string value(100000, 'v');
    RAS1_Printf(&unit, 12, "[%s]", value.c_str());
    EXPECT_EQ(lines(), (Lines{"long [" + value + "]"}));
}

TEST_F(TraceTest, AnUnopenableDestinationIsRefused)
{
    EXPECT_NE(RAS1_SetDestination("/nonexistent-dir/trace.log"), 0);
}

} // namespace
