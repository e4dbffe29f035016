// VRX::String and VRX::CharStar.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "host/vrxstring.h"

namespace
{

std::string text(const VRX::String &s)
{
    return static_cast<char *>(s.c_str());
}

TEST(String, ConstructAssignAppend)
{
    EXPECT_EQ(text(VRX::String()), "");
    // A null pointer is accepted and gives an empty text.
    EXPECT_EQ(text(VRX::String(nullptr)), "");
    VRX::String s("abc");
    EXPECT_EQ(s.length(), 3);
    s.append(VRX::String("def"));
    EXPECT_EQ(text(s), "abcdef");
    // Source and target are one object, so growing must not lose the six characters still to be
    // copied; the result has twelve.
    s.append(s);
    EXPECT_EQ(text(s), "abcdefabcdef") << "appending a string to itself";
    s.assign("x");
    EXPECT_EQ(text(s), "x");
    EXPECT_EQ(s.length(), 1);

    const std::string longText(1000, 'q');
    VRX::String big(longText.c_str());
    VRX::String copy;
    copy = big;
    big.assign("short");
    EXPECT_EQ(text(copy), longText) << "assignment copies";
    EXPECT_EQ(text(big), "short");
    // Self-assignment through a reference; the 1000 characters must survive it.
    VRX::String &alias = copy;
    copy = alias;
    EXPECT_EQ(copy.length(), 1000);
}

TEST(String, FindFromAStartPosition)
{
    // Fifteen characters: the two opening marks are at 1 and 11, the closing one at 6.
    const VRX::String hay("a<NM>b</NM><NM>");
    struct Case {
        const char *needle;
        int start, expected;
    };
    // A negative start counts as 0. An empty needle is found at the start position itself, up to
    // and including the length, 15, but not at 16. The last needle is one character longer than
    // the text.
    const Case cases[] = {
        {"<NM>", 0, 1},   {"<NM>", 1, 1},  {"<NM>", 2, 11},  {"</NM>", 0, 6},
        {"<NM>", 12, -1}, {"zz", 0, -1},   {"", 0, 0},       {"", 15, 15},
        {"", 16, -1},     {"<NM>", -5, 1}, {"<NM>", 11, 11}, {"a<NM>b</NM><NM>x", 0, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hay.find(VRX::String(c.needle), c.start), c.expected)
            << c.needle << " from " << c.start;
}

TEST(String, SubstrAtTheEnds)
{
    const VRX::String s("hostA");
    struct Case {
        int pos, count;
        const char *expected;
    };
    // A count beyond the end is cut, and -1 takes the rest. A position at or past the end, or a
    // negative one, gives an empty text.
    const Case cases[] = {
        {0, 5, "hostA"}, {0, 0, ""},  {4, 1, "A"},     {4, 10, "A"},  {5, 1, ""},
        {6, 1, ""},      {-1, 2, ""}, {1, -1, "ostA"}, {0, 3, "hos"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text(s.substr(c.pos, c.count)), c.expected) << c.pos << "," << c.count;
}

TEST(String, ToUpperChangesOnlyAsciiLetters)
{
    // The last two bytes are one UTF-8 character. Both must pass through unchanged, or the
    // character would be broken.
    VRX::String s("wv-yb_kp 9\xc3\xa9");
    s.toUpper();
    EXPECT_EQ(text(s), "WV-YB_KP 9\xc3\xa9");
}

TEST(String, CharStarOwnsItsCopyWhileItLives)
{
    VRX::String s("a text long enough to live on the heap, not inline");
    VRX::CharStar holder = s.c_str();
    char *p = holder;
    s.assign("changed");
    EXPECT_STREQ(p, "a text long enough to live on the heap, not inline");
    p[0] = 'A'; // the holder's own copy: the string does not change
    EXPECT_EQ(text(s), "changed");

    // The String is a temporary that ends with this statement, so the holder must have its own
    // characters before they are moved on.
    VRX::CharStar shortHolder = VRX::String("wv").c_str();
    VRX::CharStar moved(std::move(shortHolder));
    EXPECT_STREQ(static_cast<char *>(moved), "wv");
}

} // namespace
