// The managed-system table's memory: the output cells are copies of their own, the answer
// stays whole until the table is printed, and the lists are released after it in order.
//
// The program defines deleteValuesArray itself; the module's calls come here first (the
// program's definition precedes the module's), are recorded as they were made and passed on
// to the module's own.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/hostsvc.h"
#include "tests/vrxcli/entry.h"

namespace
{

// One deleteValuesArray call, as it was made.
struct Release {
    const void *array = nullptr;
    int count = 0;
    std::vector<const void *> entries; // where the `count` entries pointed
    std::vector<std::string> texts;    // their texts (an absent one as "")
    std::size_t tablesBefore = 0;      // tables printed before the call
};

std::vector<Release> &releases()
{
    static std::vector<Release> all;
    return all;
}

} // namespace

extern "C" int deleteValuesArray(char **array, int count)
{
    using Function = int (*)(char **, int);
    static const Function moduleOwn =
        reinterpret_cast<Function>(dlsym(RTLD_NEXT, "deleteValuesArray"));
    Release release;
    release.array = array;
    release.count = count;
    for (int i = 0; array != nullptr && i < count; ++i) {
        release.entries.push_back(array[i]);
        release.texts.push_back(array[i] != nullptr ? array[i] : "");
    }
    release.tablesBefore = fakehost::state().tables.size();
    releases().push_back(release);
    return moduleOwn(array, count);
}

namespace
{

using clitest::kServerAffinity;
using clitest::row;
using Rows = std::vector<std::vector<std::string>>;

const int kAnswerColumns = 6;
const int kAffinityColumn = 1; // in the listing's column order (clitest::row)
const std::string kAffinity33 = std::string(kServerAffinity) + "9";

struct MemoryCase {
    const char *name;
    int detail, nonStandard;
    int outputStatus;
    Rows answer;
    int shown; // rows in the table; 0: no table
};

std::ostream &operator<<(std::ostream &out, const MemoryCase &c)
{
    return out << c.name;
}

int columnsOf(const MemoryCase &c)
{
    return c.detail ? 5 : 4;
}

// The answer's texts as displayInfo leaves them: with --detail or --nonstandard the affinity is
// judged, and cut to its 32 characters in place.
std::vector<std::string> keptTexts(const MemoryCase &c)
{
    std::vector<std::string> texts;
    for (const std::vector<std::string> &r : c.answer) {
        for (int k = 0; k < kAnswerColumns; ++k) {
            const bool cut = k == kAffinityColumn && (c.detail || c.nonStandard);
            const std::string &text = r[static_cast<std::size_t>(k)];
            texts.push_back(cut ? text.substr(0, 32) : text);
        }
    }
    return texts;
}

// Runs displayInfo on the case's answer; the records are in fakehost::state() and releases().
void runDisplayInfo(const MemoryCase &c)
{
    detailOption = c.detail;
    nonStandardOption = c.nonStandard;
    fakehost::state().twoDigitTypes = {{"affWV", "WV"}, {"affYB", "YB"}};
    fakehost::state().outputStatus = c.outputStatus;
    fakehost::MessageBuffer buf;
    std::string response = fakehost::rows(c.answer);
    char completion = 'N';
    releases().clear();

    const int rc = displayInfo(buf.slot(), &response[0], &completion);

    EXPECT_EQ(rc, c.outputStatus != 0 ? 8 : 0);
    ASSERT_EQ(fakehost::state().parses.size(), 1u);
    ASSERT_EQ(fakehost::state().tables.size(), c.shown > 0 ? 1u : 0u);
    if (c.shown > 0) {
        ASSERT_EQ(fakehost::state().tables[0].rowCount, c.shown);
    }
}

class DisplayInfoMemoryTest : public testing::TestWithParam<MemoryCase>
{
protected:
    void SetUp() override { fakehost::reset(); }
};

// No output cell shares a block with the answer or with another cell.
TEST_P(DisplayInfoMemoryTest, OutputCellsAreCopiesOfTheirOwn)
{
    const MemoryCase &c = GetParam();
    EXPECT_TRUE(fakehost::runIsolated([&c] {
        ASSERT_NO_FATAL_FAILURE(runDisplayInfo(c));
        const fakehost::Parse &parse = fakehost::state().parses[0];
        const fakehost::Table &table = fakehost::state().tables[0];
        ASSERT_EQ(table.cells.size(), static_cast<std::size_t>(c.shown * columnsOf(c)));
        std::set<const void *> blocks(parse.texts.begin(), parse.texts.end());
        const auto width = static_cast<std::size_t>(columnsOf(c));
        for (std::size_t k = 0; k < table.cells.size(); ++k) {
            EXPECT_NE(table.cells[k], nullptr) << "cell " << k;
            EXPECT_TRUE(blocks.insert(table.cells[k]).second)
                << "cell " << k << " [" << table.rows[k / width][k % width]
                << "] stands in a block of the answer or of another cell";
        }
    }));
}

// When the table is printed, every text of the answer is where the parser put it and reads as
// it came, but for the affinities cut where the rows were judged.
TEST_P(DisplayInfoMemoryTest, AnswerIsWholeWhenTheTableIsPrinted)
{
    const MemoryCase &c = GetParam();
    EXPECT_TRUE(fakehost::runIsolated([&c] {
        ASSERT_NO_FATAL_FAILURE(runDisplayInfo(c));
        const fakehost::Parse &parse = fakehost::state().parses[0];
        const fakehost::Table &table = fakehost::state().tables[0];
        EXPECT_EQ(table.answer, parse.values);
        EXPECT_EQ(table.answerEntries, parse.texts);
        EXPECT_EQ(table.answerTexts, keptTexts(c));
    }));
}

class DisplayInfoReleaseTest : public DisplayInfoMemoryTest
{
};

// After the table (when there is one): the headings, then the whole answer with every text it
// was given, then the output list with the rows shown.
TEST_P(DisplayInfoReleaseTest, ReleasesHeadingsAnswerOutputAfterTheTable)
{
    const MemoryCase &c = GetParam();
    EXPECT_TRUE(fakehost::runIsolated([&c] {
        ASSERT_NO_FATAL_FAILURE(runDisplayInfo(c));
        const fakehost::State &s = fakehost::state();
        const std::vector<Release> &r = releases();
        ASSERT_EQ(r.size(), 3u);
        for (const Release &release : r)
            EXPECT_EQ(release.tablesBefore, s.tables.size());

        std::vector<std::string> headings = {"001U", "002U", "003U", "008U"};
        if (c.detail)
            headings.push_back("014U");
        EXPECT_EQ(r[0].count, columnsOf(c));
        EXPECT_EQ(r[0].texts, headings);

        const fakehost::Parse &parse = s.parses[0];
        EXPECT_EQ(r[1].array, parse.values);
        EXPECT_EQ(r[1].count, static_cast<int>(c.answer.size()) * kAnswerColumns);
        EXPECT_EQ(r[1].entries, parse.texts);
        EXPECT_EQ(r[1].texts, keptTexts(c));

        EXPECT_EQ(r[2].count, c.shown * columnsOf(c));
        if (c.shown > 0) {
            const fakehost::Table &table = s.tables[0];
            EXPECT_EQ(r[2].entries, table.cells);
            std::vector<std::string> shown;
            for (const std::vector<std::string> &cells : table.rows)
                shown.insert(shown.end(), cells.begin(), cells.end());
            EXPECT_EQ(r[2].texts, shown);
        }
    }));
}

const std::vector<std::string> kStandard = row("std", "WV", "1", "LVL=01", "Y", "affWV");
const std::vector<std::string> kLong = row("hvlong", "HV", "2", "", "N", kAffinity33);
const std::vector<std::string> kOther = row("other", "WV", "3", "LVL=03", "Y", "affYB");
const Rows kAnswer = {kStandard, kLong, kOther};

const MemoryCase kTableCases[] = {
    {"plain: nothing judged, the long affinity stays whole", 0, 0, 0, kAnswer, 3},
    {"detail: the long affinity cut", 1, 0, 0, kAnswer, 3},
    {"nonstandard: the rows left out stay too", 0, 1, 0, kAnswer, 1},
    {"detail and nonstandard", 1, 1, 0, kAnswer, 1},
    {"the table service fails", 1, 0, 1, kAnswer, 3},
};

INSTANTIATE_TEST_SUITE_P(Tables, DisplayInfoMemoryTest, testing::ValuesIn(kTableCases));
INSTANTIATE_TEST_SUITE_P(Tables, DisplayInfoReleaseTest, testing::ValuesIn(kTableCases));
INSTANTIATE_TEST_SUITE_P(NothingShown, DisplayInfoReleaseTest,
                         testing::Values(MemoryCase{"nonstandard, every row standard", 0, 1, 0,
                                                    Rows{kStandard, kLong}, 0}));

} // namespace
