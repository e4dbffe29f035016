/*
 * Covers the two steps of handling message texts: expandMessage puts parameters into places such
 * as %1, and parseMessageReference splits a text such as 006E@S@2@srvA@HP into key, severity and
 * parameter. Both are driven by tables of inputs and share no state between cases.
 */
#include "platform/hostsvc/hxmessages.h"

#include <gtest/gtest.h>

namespace
{

TEST(ExpandMessage, PutsParametersInPlaceInOnePass)
{
    // The second parameter itself contains %1 and %2. They come out unchanged, because inserted
    // text is not scanned again. The count, not the array, decides which places are filled: with a
    // count of 1, %2 stays as written.
    const char *two[] = {"srvA", "%1 and %2"};
    const struct {
        const char *text;
        int count;
        const char *expected;
    } cases[] = {
        {"server %1 is unknown", 1, "server srvA is unknown"},
        {"%2 then %1, %1 again", 2, "%1 and %2 then srvA, srvA again"},
        {"100%% sure of %1", 1, "100% sure of srvA"},
        {"no parameter for %2 or %9", 1, "no parameter for %2 or %9"},
        {"%1", 0, "%1"},
        {"ends with %", 1, "ends with %"},
        {"%a stays", 1, "%a stays"},
    };
    for (const auto &tc : cases)
        EXPECT_EQ(hx::expandMessage(tc.text, two, tc.count), tc.expected) << tc.text;
}

TEST(MessageReference, ReadsKeySeverityAndParameter)
{
    const struct {
        const char *text;
        const char *key;
        char severity;
        bool hasParameter;
        const char *parameter;
    } cases[] = {
        {"001E@S", "001E", 'S', false, ""},
        {"014E@C", "014E", 'C', false, ""},
        {"006E@S@2@srvA@HP", "006E", 'S', true, "srvA"},
        {"006E@S@2@@HP", "006E", 'S', true, ""},
        {"006E@S@2@a@b@HP@HP", "006E", 'S', true, "a@b@HP"},
        {"004E@S@2@it's <x>&y@HP", "004E", 'S', true, "it's <x>&y"},
    };
    for (const auto &tc : cases) {
        // The parameter runs from @2@ to the last @HP, so a@b@HP@HP yields a@b@HP. An empty
        // parameter is still a parameter, which only hasParameter can tell from none.
        hx::MessageReference ref;
        ASSERT_TRUE(hx::parseMessageReference(tc.text, ref)) << tc.text;
        EXPECT_EQ(ref.key, tc.key) << tc.text;
        EXPECT_EQ(ref.severity, tc.severity) << tc.text;
        EXPECT_EQ(ref.hasParameter, tc.hasParameter) << tc.text;
        EXPECT_EQ(ref.parameter, tc.parameter) << tc.text;
    }
}

TEST(MessageReference, RefusesOtherTexts)
{
    for (const char *text :
         {"", "001E", "001E@", "01E@S", "001e@S", "001E-S", "001E@S@HP", "006E@S@2@srvA",
          "006E@S@x@srvA@HP", "006E@S@2srvA@HP", "SELECT NODE FROM Q7SRV.INODESTS"}) {
        hx::MessageReference ref;
        EXPECT_FALSE(hx::parseMessageReference(text, ref)) << text;
    }
    hx::MessageReference ref;
    EXPECT_FALSE(hx::parseMessageReference(nullptr, ref));
}

} // namespace
