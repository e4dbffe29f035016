// VRX::Array: capacity rules, bounds checks, element movement.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "host/vrxstring.h"
#include "vrx/vrxarryi.h"

namespace
{

using StringArray = VRX::Array<VRX::String>;

// Elements go in one append at a time, so a list of up to eight texts leaves the capacity at its
// starting 8. Cases that expect 8 after make() rely on this.
StringArray make(std::initializer_list<const char *> texts)
{
    StringArray array;
    for (const char *text : texts)
        array.append(VRX::String(text));
    return array;
}

// Copies the texts out, so the result does not follow later changes to the array. Slots between
// size and capacity are not read, and a comparison says nothing about them.
std::vector<std::string> contents(const StringArray &array)
{
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < array.getSize(); ++i)
        out.push_back(static_cast<char *>(array[i].c_str()));
    return out;
}

using Texts = std::vector<std::string>;

TEST(ArrayCapacity, DefaultStartsAtEightAndGrowsByExactlyOne)
{
    StringArray array;
    EXPECT_EQ(array.getSize(), 0u);
    EXPECT_EQ(array.getCapacity(), 8u);
    struct Step {
        std::uint32_t appendsSoFar, capacity;
    };
    // The first eight appends fit the starting block. From the ninth on, each append past capacity
    // adds exactly one slot: 8, 9, 10, 11.
    const Step steps[] = {{8, 8}, {9, 9}, {10, 10}, {11, 11}};
    std::uint32_t appended = 0;
    for (const Step &step : steps) {
        // The count carries over from step to step on the same array, so every step after the
        // first adds a single element.
        while (appended < step.appendsSoFar) {
            array.append(VRX::String("x"));
            ++appended;
        }
        EXPECT_EQ(array.getCapacity(), step.capacity) << "after " << appended << " appends";
        EXPECT_EQ(array.getSize(), appended);
    }
}

TEST(ArrayCapacity, SizedConstructorHasTenSpareSlotsOfEmptyTexts)
{
    StringArray array(3);
    EXPECT_EQ(array.getSize(), 3u);
    // Three elements plus ten spare slots give 13.
    EXPECT_EQ(array.getCapacity(), 13u);
    EXPECT_EQ(contents(array), (Texts{"", "", ""}));
}

TEST(ArrayCapacity, ClearReturnsToEightAndReserveNeverShrinks)
{
    StringArray array;
    // Raised well above 8 first, so that the 8 expected after clear() shows the capacity going
    // down and not merely staying where it was.
    array.reserveCapacity(40);
    array.append(VRX::String("a"));
    array.clear();
    EXPECT_EQ(array.getSize(), 0u);
    EXPECT_EQ(array.getCapacity(), 8u);

    StringArray kept = make({"a", "b", "c"});
    // A request below the current capacity changes nothing: 5 against 8 stays 8. The request for
    // 20 below is met exactly, without rounding up.
    kept.reserveCapacity(5);
    EXPECT_EQ(kept.getCapacity(), 8u);
    kept.reserveCapacity(20);
    EXPECT_EQ(kept.getCapacity(), 20u);
    EXPECT_EQ(contents(kept), (Texts{"a", "b", "c"}));
}

TEST(ArrayCapacity, CopyAndAssignmentTakeSizeCapacityAndElements)
{
    StringArray source = make({"a", "b"});
    // With two elements and a capacity of 30, a copy sized by its element count would be noticed.
    source.reserveCapacity(30);
    StringArray copy(source);
    EXPECT_EQ(copy.getCapacity(), 30u);
    EXPECT_EQ(contents(copy), (Texts{"a", "b"}));

    // The target already holds a text and has capacity 8, so the assignment has to replace both.
    StringArray assigned = make({"z"});
    assigned = source;
    EXPECT_EQ(assigned.getCapacity(), 30u);
    EXPECT_EQ(contents(assigned), (Texts{"a", "b"}));
    source[0] = VRX::String("changed");
    EXPECT_EQ(contents(assigned), (Texts{"a", "b"})) << "a copy is independent";

    // Source and target are the same object here. An assignment that gave up its own elements
    // before reading the source would lose both texts.
    StringArray &self = assigned;
    assigned = self;
    EXPECT_EQ(contents(assigned), (Texts{"a", "b"}));
    EXPECT_EQ(assigned.getCapacity(), 30u);
}

TEST(ArrayElements, InsertPrependRemoveAndGrow)
{
    struct Case {
        const char *what;
        Texts start;
        // A plain function pointer: only lambdas without captures convert to it, so whatever they
        // use must be static or global.
        void (*apply)(StringArray &);
        Texts expected;
    };
    const VRX::String p("p"), q("q"), x("x");
    // Static so that the captureless lambdas below can name it. The values are assigned in the
    // body.
    static VRX::String pq[2];
    pq[0] = p;
    pq[1] = q;
    static VRX::String single;
    single = x;
    const Case cases[] = {
        {"prepend one", {"a", "b"}, [](StringArray &a) { a.prepend(single); }, {"x", "a", "b"}},
        {"insert two in the middle",
         {"a", "b"},
         [](StringArray &a) { a.insert(1, pq, 2); },
         {"a", "p", "q", "b"}},
        {"insert at size appends",
         {"a", "b"},
         [](StringArray &a) { a.insert(2, single); },
         {"a", "b", "x"}},
        {"remove first", {"a", "b", "c"}, [](StringArray &a) { a.remove(0); }, {"b", "c"}},
        {"remove last", {"a", "b", "c"}, [](StringArray &a) { a.remove(2); }, {"a", "b"}},
        {"remove count 0 at size", {"a", "b"}, [](StringArray &a) { a.remove(2, 0); }, {"a", "b"}},
        {"remove two in the middle",
         {"a", "b", "c", "d"},
         [](StringArray &a) { a.remove(1, 2); },
         {"a", "d"}},
        {"grow shows what the slot still holds",
         {"a", "b", "c"},
         [](StringArray &a) {
             // Removing the first of a, b, c moves the others down and leaves b, c with a stale c
             // in the third slot. Growing by one brings that slot back into the size without
             // resetting it, hence b, c, c.
             a.remove(0);
             a.grow(1);
         },
         {"b", "c", "c"}},
        {"append several", {"a"}, [](StringArray &a) { a.append(pq, 2); }, {"a", "p", "q"}},
    };
    for (const Case &c : cases) {
        // A new array for each case, so that no stale slots or capacity carry over from the case
        // before.
        StringArray array;
        for (const std::string &text : c.start)
            array.append(VRX::String(text.c_str()));
        c.apply(array);
        EXPECT_EQ(contents(array), c.expected) << c.what;
    }
}

TEST(ArrayElements, GrowBeyondCapacityKeepsElements)
{
    StringArray array = make({"a", "b"});
    // The argument is added to the size and is not a target: 2 + 10 = 12. That exceeds 8, so the
    // new block has exactly 12 slots.
    array.grow(10);
    EXPECT_EQ(array.getSize(), 12u);
    EXPECT_EQ(array.getCapacity(), 12u);
    EXPECT_EQ(std::string(array[0].c_str()), "a");
    EXPECT_EQ(std::string(array[1].c_str()), "b");
}

struct BoundsCase {
    const char *what;
    void (*apply)(StringArray &);
    // The line number that the printed and the thrown text must both carry. It is part of the
    // expected message, so it is compared literally.
    int line;
};

TEST(ArrayBounds, FailuresPrintTheLineThrowAndLeaveTheArrayAlone)
{
    static const VRX::String x("x");
    // The wrapping cases have sums that look valid in 32 bits: with size 3, 3 + 0xFFFFFFFF gives
    // 2, and index 2 + 0xFFFFFFFF gives 1. A check made on the plain sum would let them through.
    const BoundsCase cases[] = {
        {"index size, modifiable", [](StringArray &a) { a[a.getSize()]; }, 259},
        {"index size, constant",
         [](StringArray &a) {
             // The const reference selects the constant overload, which reports 247 where the
             // modifiable one reports 259.
             const StringArray &c = a;
             c[c.getSize()];
         },
         247},
        {"insert past size", [](StringArray &a) { a.insert(a.getSize() + 1, x); }, 305},
        {"prepend-style insert with a count that wraps",
         [](StringArray &a) { a.insert(0, &x, 0xFFFFFFFFu); }, 305},
        {"remove at size", [](StringArray &a) { a.remove(a.getSize()); }, 331},
        {"remove with index plus count past size", [](StringArray &a) { a.remove(1, 3); }, 331},
        {"remove whose index plus count wraps", [](StringArray &a) { a.remove(2, 0xFFFFFFFFu); },
         331},
        {"remove far past size", [](StringArray &a) { a.remove(0xFFFFFFF0u, 0x20u); }, 331},
    };
    for (const BoundsCase &c : cases) {
        StringArray array = make({"a", "b", "c"});
        testing::internal::CaptureStdout();
        // Stays empty when nothing is thrown, so the comparison with the expected text then fails.
        std::string thrown;
        try {
            c.apply(array);
        } catch (const VRX::IndexOutOfBoundsException &e) {
            thrown = e.getText();
        }
        // Outside the try block, so the capture ends whether or not the call threw.
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed,
                  "IndexOutOfBoundsException ..//vrxarryi:" + std::to_string(c.line) + "\n")
            << c.what;
        EXPECT_EQ(thrown, "line: " + std::to_string(c.line) + ", file: ..//vrxarryi") << c.what;
        // Elements and capacity are both compared, so a check made only after elements had moved
        // or the block had grown would fail here.
        EXPECT_EQ(contents(array), (Texts{"a", "b", "c"})) << c.what;
        EXPECT_EQ(array.getCapacity(), 8u) << c.what;
    }
}

TEST(ArrayBounds, CountsThatWouldWrapAreRefusedAsAllocationFailures)
{
    StringArray array = make({"a"});
    // Size 1 plus 0xFFFFFFFF wraps to 0 in 32 bits, which would look like a request that fits.
    // Unlike insert with the same count, grow and append report this as std::bad_alloc.
    EXPECT_THROW(array.grow(0xFFFFFFFFu), std::bad_alloc);
    static const VRX::String x("x");
    // The pointer leads to a single text, so the count must be refused before anything is read
    // through it.
    EXPECT_THROW(array.append(&x, 0xFFFFFFFFu), std::bad_alloc);
    EXPECT_EQ(contents(array), (Texts{"a"}));
    EXPECT_EQ(array.getCapacity(), 8u);
}

// Counts copy assignments, to show that elements move only by assignment.
struct Counted {
    static int assignments;
    int value = 0;
    // Only assignment is counted; copy construction would go unnoticed by the counter.
    Counted &operator=(const Counted &other)
    {
        ++assignments;
        value = other.value;
        return *this;
    }
};
int Counted::assignments = 0;

TEST(ArrayElements, ExactGrowthCopiesEveryElementOnEachAppendPastCapacity)
{
    VRX::Array<Counted> array;
    Counted one;
    for (int i = 0; i < 8; ++i)
        array.append(one);
    // The eight appends above have already counted assignments, so the counter starts again just
    // before the append being measured.
    Counted::assignments = 0;
    array.append(one); // new block of 9: 8 copies + the element itself
    EXPECT_EQ(Counted::assignments, 9);
    EXPECT_EQ(array.getCapacity(), 9u);
}

} // namespace
