// VRX::Util::parseReserved.

#include <gtest/gtest.h>

#include <string>

#include "host/vrxstring.h"

namespace
{

// The cast picks the char pointer out of the temporary that c_str() returns. The std::string is
// built before that temporary ends.
std::string text(const VRX::String &s)
{
    return static_cast<char *>(s.c_str());
}

TEST(ParseReserved, AcceptsAndFillsEveryField)
{
    VRX::String level, build, os, arch, date;
    // The outputs are positional: level, build, os, arch, date. Swapping two in the call would
    // compile, so each is compared with a value of its own.
    ASSERT_TRUE(VRX::Util::parseReserved(
        VRX::String("LVL=02;BLD=240115;OS=linux;ARCH=x86_64;DATE=20240115"), level, build, os, arch,
        date));
    EXPECT_EQ(text(level), "02");
    EXPECT_EQ(text(build), "240115");
    EXPECT_EQ(text(os), "linux");
    EXPECT_EQ(text(arch), "x86_64");
    EXPECT_EQ(text(date), "20240115");
}

TEST(ParseReserved, Table)
{
    struct Case {
        const char *reserved;
        bool ok;
        const char *level;
        const char *build;
    };
    // The level needs exactly two characters, so 2, 002 and an empty value fail while A1 and ab
    // pass. Names are case-sensitive, the first LVL wins, empty pieces between semicolons are
    // skipped, and a piece without a name or an equals sign fails the whole text.
    const Case cases[] = {
        {"LVL=07", true, "07", ""},
        {"OS=aix;LVL=A1;", true, "A1", ""},
        {";;LVL=03;;BLD=1", true, "03", "1"},
        {"LVL=03;LVL=99", true, "03", ""},
        {"BLD=5;LVL=ab;X=y=z", true, "ab", "5"},
        {"", false, "", ""},
        {"LVL=2", false, "", ""},
        {"LVL=002", false, "", ""},
        {"LVL=", false, "", ""},
        {"lvl=02", false, "", ""},
        {"LVL=02;garbage", false, "", ""},
        {"LVL=02;=x", false, "", ""},
        {"OS;LVL=02", false, "", ""},
        {"LVL=02;;", true, "02", ""},
        {"not a reserved field", false, "", ""},
    };
    for (const Case &c : cases) {
        // The starting text shows two things: a successful parse without BLD must still empty the
        // build, and a failed parse must not write the level.
        VRX::String level("untouched"), build("untouched"), scratch;
        bool ok = VRX::Util::parseReserved(VRX::String(c.reserved), level, build, scratch, scratch,
                                           scratch);
        EXPECT_EQ(ok, c.ok) << c.reserved;
        if (c.ok) {
            EXPECT_EQ(text(level), c.level) << c.reserved;
            EXPECT_EQ(text(build), c.build) << c.reserved;
        } else {
            EXPECT_EQ(text(level), "untouched") << c.reserved;
        }
    }
}

TEST(ParseReserved, OneScratchStringForTheFourFurtherOutputs)
{
    VRX::String level, scratch;
    ASSERT_TRUE(VRX::Util::parseReserved(VRX::String("LVL=02;DATE=20240115;OS=linux"), level,
                                         scratch, scratch, scratch, scratch));
    EXPECT_EQ(text(level), "02");
    // The date is the last output written, so its value remains although OS comes later in the
    // text. The order of the fields does not decide it.
    EXPECT_EQ(text(scratch), "20240115");
}

TEST(ParseReserved, TheTextMayAlsoBeAnOutput)
{
    // BLD's value is written over the text while DATE's, before it, is still to be read.
    VRX::String reserved("DATE=1;BLD=123456789012;LVL=02"), level, scratch, date;
    ASSERT_TRUE(VRX::Util::parseReserved(reserved, level, reserved, scratch, scratch, date));
    EXPECT_EQ(text(level), "02");
    EXPECT_EQ(text(reserved), "123456789012");
    // Had the build been written first and the date read afterwards, position 5 would hold the 6
    // of 123456789012 in place of the 1.
    EXPECT_EQ(text(date), "1");
}

} // namespace
