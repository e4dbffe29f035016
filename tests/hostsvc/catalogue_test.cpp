/*
 * Checks how an XML catalogue is read, from text in memory with parse and from a file with load.
 * Two helpers turn the status of either call into a bool and a message, so that a test can assert
 * on both. The tests cover which elements become entries, which documents are refused and for what
 * reason, and that the resource files load with entries in them.
 */
#include "platform/hostsvc/hxcatalogue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

bool parse(hx::Catalogue &c, const char *xml, std::string &error)
{
    const hx::Status s = c.parse(xml, std::strlen(xml));
    error = s.message();
    return s.ok();
}

/* Loads `path`: true when it loaded, else false with `error` saying why. */
bool load(hx::Catalogue &c, const std::string &path, std::string &error)
{
    const hx::Status s = c.load(path);
    error = s.message();
    return s.ok();
}

TEST(Catalogue, EntriesAreKeyedElementsWithFoldedText)
{
    hx::Catalogue c;
    std::string error;
    ASSERT_TRUE(parse(c,
                      "<?xml version='1.0'?><r><!-- note --><h key='001U' field='name'>\n"
                      "   Managed   System\n\tName  </h><group><m key='x'>a &amp; b &lt;c&gt;</m>"
                      "</group><skipped>no key</skipped><e key='empty'/></r>",
                      error))
        << error;
    // Three entries, because the key attribute alone decides: the group merely wraps x, the
    // skipped element has no key, and the one without text still counts. Folding trims the ends
    // and turns a run of blanks, tabs and line feeds into one blank.
    ASSERT_EQ(c.entries().size(), 3u);
    ASSERT_NE(c.find("001U"), nullptr);
    EXPECT_EQ(c.find("001U")->text, "Managed System Name");
    EXPECT_EQ(c.find("001U")->attributes.at("field"), "name");
    EXPECT_EQ(c.find("x")->text, "a & b <c>");
    EXPECT_EQ(c.find("empty")->text, "");
    EXPECT_EQ(c.find("missing"), nullptr);
}

TEST(Catalogue, RefusesWhatItCannotTrust)
{
    const struct {
        const char *xml;
        const char *why; /* part of the error */
    } cases[] = {
        {"<!DOCTYPE r [<!ENTITY e 'x'>]><r><m key='a'>&e;</m></r>", "DOCTYPE"},
        {"<!DOCTYPE r SYSTEM 'file:///etc/passwd'><r/>", "DOCTYPE"},
        {"<r><m key='a'>one</m><m key='a'>two</m></r>", "twice"},
        {"<r><m key='a'>text <b>bold</b></m></r>", "inside entry"},
        {"<r><m key='a'>unclosed</r>", "line 1"},
        {"", "line 1"},
        {"<r><m key='a'>&undefined;</m></r>", "line 1"},
    };
    for (const auto &tc : cases) {
        // A new catalogue per case, so the emptiness check below speaks of this document alone. In
        // the duplicate key case the first entry was already complete when the second was refused,
        // and it must not remain.
        hx::Catalogue c;
        std::string error;
        EXPECT_FALSE(parse(c, tc.xml, error)) << tc.xml;
        EXPECT_NE(error.find(tc.why), std::string::npos) << tc.xml << " -> " << error;
        EXPECT_TRUE(c.entries().empty()) << tc.xml;
    }
}

TEST(Catalogue, LoadNamesTheFileThatFailed)
{
    hx::Catalogue c;
    std::string error;
    EXPECT_FALSE(load(c, "/nonexistent/dir/file.xml", error));
    EXPECT_NE(error.find("/nonexistent/dir/file.xml"), std::string::npos) << error;
}

TEST(Catalogue, ShippedResourceFilesParse)
{
    for (const char *name :
         {"hxosystemsUsg.xml", "hxolistsystemsErr.xml", "vrx_ctrl_msg.xml", "hxaffinities.xml"}) {
        hx::Catalogue c;
        std::string error;
        EXPECT_TRUE(load(c, std::string(HX_TEST_RESOURCE_DIR) + "/" + name, error)) << error;
        EXPECT_FALSE(c.entries().empty()) << name;
    }
}

} // namespace
