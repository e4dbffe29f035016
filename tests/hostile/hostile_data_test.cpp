/* Hostile hub data: values that look like markup, control characters and bytes that are not
 * UTF-8 in every column, and tables of an unexpected shape. Each ends in a listing or a clear
 * message with a defined exit code. */
#include "tests/e2e/e2e_support.h"
#include "tests/hostile/hostile_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using hostile::HubWriter;
using hostile::Outcome;
using hostile::Row;
using Listing = std::vector<std::vector<std::string>>;

const char kWv[] = "00000000000400000000000000000000"; /* WV's standard affinity */

/* Texts that would carry markup into the hub's answer or the command's request if anything
 * on the way let them through unescaped. */
const std::vector<std::string> kMarkup = {
    "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
    "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><l>&c;&c;&c;</l>",
    "]]>",
    "<![CDATA[x]]>",
    "<?xml version=\"1.0\"?>",
    "<!-- comment -->",
    "&amp;&lt;&#60;&#x3c;&#0;&bogus;",
    "</answer><r c1=\"x\"/>",
    "\" c2=\"injected",
    "' OR NODE LIKE '*",
    "%1 %2 @HP @2@",
};

/* Control characters and byte sequences that are not UTF-8 (or not XML characters). */
const std::vector<std::string> kBytes = {
    "\x01",         "a\x1b[31mred", "\x7f",      "\xff\xfe", "\xc0\xaf", "\xed\xa0\x80",
    "\xef\xbf\xbe", "\x80",         "tab\there", "cr\rlf\n", "\x0b\x0c",
};

/* The listing hxcli prints for rows sorted as the hub sorts them (bytewise, stable). */
std::string sortedCsv(Listing rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto &a, const auto &b) { return a[0] < b[0]; });
    return e2e::csv(rows);
}

/* JSON's own rule: no raw control character (DEL is allowed), and valid UTF-8. */
bool isUtf8WithoutControls(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\n')
                return false;
            ++i;
            continue;
        }
        std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

class HostileData : public ::testing::Test
{
protected:
    std::string hubPath(const char *name) const { return dir_.path() + "/" + name; }
    hxtest::ScratchDir dir_;
};

TEST_F(HostileData, MarkupInEveryColumnIsListedAsText)
{
    const std::string hub = hubPath("markup.db");
    Listing plain, detailed;
    {
        HubWriter writer(hub);
        for (std::size_t i = 0; i < kMarkup.size(); ++i) {
            const std::string &v = kMarkup[i];
            const std::string other = "p" + std::to_string(i);
            writer.add({v, kWv, "WV", v, "LVL=01", v, "HUB", "<NM>h</NM>"});
            writer.add({other, v, v, "06.30", v, "Y", v, v});
            plain.push_back({v, "WV", v + ".01", v});
            plain.push_back({other, v, "06.30.XX", "Y"});
            detailed.push_back({v, "WV", v + ".01", v, "Yes"});
            detailed.push_back({other, v, "06.30.XX", "Y", "No"});
        }
    }
    const Outcome r = hostile::list(hub, {});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, sortedCsv(plain));
    EXPECT_EQ(r.err, "");
    const Outcome d = hostile::list(hub, {"-d"});
    EXPECT_EQ(d.exitCode, 0) << d.err;
    EXPECT_EQ(d.out, sortedCsv(detailed));
}

TEST_F(HostileData, MarkupServerNamesAreValidatedAndMatchedAsTyped)
{
    const std::string hub = hubPath("servers.db");
    {
        HubWriter writer(hub);
        for (std::size_t i = 0; i < kMarkup.size(); ++i)
            writer.add({"n" + std::to_string(i), kWv, "WV", "06.30", "LVL=01", "Y", kMarkup[i],
                        "<NM>h</NM>"});
    }
    for (std::size_t i = 0; i < kMarkup.size(); ++i) {
        const std::string &server = kMarkup[i];
        const Outcome r = hostile::list(hub, {"-s", server});
        EXPECT_EQ(r.exitCode, 0) << server << ": " << r.err;
        EXPECT_EQ(r.out, e2e::csv({{"n" + std::to_string(i), "WV", "06.30.01", "Y"}})) << server;

        /* Unknown: the name comes back in the message exactly as typed. */
        const Outcome unknown = hostile::list(hub, {"-s", server + "x"});
        EXPECT_EQ(unknown.exitCode, 6) << server;
        EXPECT_EQ(unknown.err, "006E: The server '" + server +
                                   "x' does not connect to this hub: "
                                   "no managed system reports through it.\n");
    }
}

const char k099E[] = "099E: The request to the hub failed or its answer could not be used. "
                     "Run the command again with HX_TRACE=error to see why.\n";

/* The node flow reads a host name out of an agent's address. Markup in the address is never
 * expanded: either the name is the text between <NM> and </NM> as it stands, and the host's
 * systems are found by that text, or the address gives no name. */
TEST_F(HostileData, MarkupInAddressesEndsInAListingOrAMessage)
{
    const std::string hub = hubPath("addresses.db");
    enum Ends { kListed, kNoHost, kNothingAtThatHost };
    struct Case {
        std::string node;
        std::string hostaddr;
        Ends ends;
    };
    const std::vector<Case> cases = {
        {"bomb", "<!DOCTYPE l [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><NM>&b;</NM>",
         kListed},
        {"external", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><NM>&e;</NM>",
         kListed},
        {"undeclared", "<NM>&u;</NM>", kListed},
        {"cdata", "<NM><![CDATA[h2]]></NM>", kListed},
        {"comment", "<NM>h3<!-- x --></NM>", kListed},
        {"nested", "<NM><NM>h4</NM></NM>", kListed},
        {"twice", "<NM>h7</NM><NM>other</NM>", kListed},
        {"unclosed", "ip.pipe:#1.2.3.4<NM>h1", kNoHost},
        /* The hub's wildcard is never a host name: it would list every system on the hub. */
        {"star", "ip.pipe:#1.2.3.4<NM>*</NM>", kNoHost},
        {"starred", "ip.pipe:#1.2.3.4<NM>h*</NM>", kNoHost},
        /* Well-formed: the name is decoded, and no address holds the decoded text. */
        {"escaped", "<NM>h5&amp;&lt;&gt;&apos;&quot;</NM>", kNothingAtThatHost},
        {"numeric", "<NM>h&#54;</NM>", kNothingAtThatHost},
    };
    {
        HubWriter writer(hub);
        for (const Case &c : cases) {
            writer.add({c.node + ":KP", "", "KP", "06.30", "LVL=01", "Y", "HUB", c.hostaddr});
            writer.add({c.node + ":DB", "", "DB", "06.30", "LVL=01", "Y", "HUB", c.hostaddr});
        }
    }
    for (const Case &c : cases) {
        const Outcome r = hostile::list(hub, {"-n", c.node + ":KP"});
        switch (c.ends) {
        case kListed:
            EXPECT_EQ(r.exitCode, 0) << c.node << ": " << r.err;
            EXPECT_EQ(r.out, e2e::csv({{c.node + ":DB", "DB", "06.30.01", "Y"},
                                       {c.node + ":KP", "KP", "06.30.01", "Y"}}))
                << c.node;
            break;
        case kNoHost:
            EXPECT_EQ(r.exitCode, 8) << c.node;
            EXPECT_EQ(r.err, "004E: No host name could be found for the node '" + c.node +
                                 ":KP': the hub knows no operating-system agent of that name, "
                                 "or its address names no host.\n")
                << c.node;
            break;
        case kNothingAtThatHost:
            EXPECT_EQ(r.exitCode, 8) << c.node;
            EXPECT_EQ(r.err, k099E) << c.node;
            break;
        }
        if (c.ends != kListed) {
            EXPECT_EQ(r.out, "") << c.node;
        }
    }
}

TEST_F(HostileData, ControlCharactersAndBadBytesInEveryColumn)
{
    const std::string hub = hubPath("bytes.db");
    Listing expected;
    {
        HubWriter writer(hub);
        for (std::size_t i = 0; i < kBytes.size(); ++i) {
            const std::string &v = kBytes[i];
            const std::string node = v + std::to_string(i);
            writer.add({node, v, v, v, v, v, v, v});
            expected.push_back({node, v, v + ".XX", v});
        }
    }
    const Outcome r = hostile::list(hub, {});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, sortedCsv(expected)) << "CSV carries the bytes as they are";
    EXPECT_EQ(r.err, "");

    /* JSON and the table never pass a control character or a bad byte to the reader. */
    const Outcome json = hostile::list(hub, {"-d"}, "json");
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(isUtf8WithoutControls(json.out)) << json.out;
    EXPECT_EQ(hostile::lines(json.out), static_cast<long>(kBytes.size()) + 2);
    const Outcome table = hostile::list(hub, {"-d"}, "table");
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(table.out.find_first_of(std::string("\x01\x0b\x0c\x1b\x7f\r\t", 7)),
              std::string::npos)
        << table.out;
    EXPECT_EQ(hostile::lines(table.out), static_cast<long>(kBytes.size()) + 2);
}

TEST_F(HostileData, NulInsideAValueEndsTheTextThere)
{
    const std::string hub = hubPath("nul.db");
    {
        HubWriter writer(hub);
        const std::string withNul("nul\0after", 9);
        writer.add({withNul, kWv, "WV", withNul, "LVL=01", "Y", "HUB", ""});
    }
    const Outcome r = hostile::list(hub, {});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, e2e::csv({{"nul", "WV", "nul.01", "Y"}}));
}

TEST_F(HostileData, TablesOfAnotherShapeAreReadByColumnName)
{
    /* Columns in another order, one more, and values that are not text. */
    const std::string hub = hubPath("shape.db");
    {
        HubWriter writer(hub, "CREATE TABLE INODESTS(EXTRA, HOSTADDR, THRUNODE TEXT, Q7ONLINE, "
                              "RESERVED, VERSION NUMERIC, PRODUCT, AFFINITIES BLOB, NODE)");
        writer.exec("INSERT INTO INODESTS VALUES(1, '<NM>h</NM>', 'HUB', 'Y', 'LVL=01', 6.3, "
                    "'WV', X'3030', 'a'), (NULL, NULL, 'HUB', 1, NULL, 7, 'KP', 0, 'b'), "
                    "(X'00', '', 'HUB', X'4e', 'LVL=02', X'ff', 'DB', 2.5, 'c')");
    }
    const Outcome r = hostile::list(hub, {"-d"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, e2e::csv({{"a", "WV", "6.3.01", "Y", "No"},
                               {"b", "KP", "7.XX", "1", "No"},
                               {"c", "DB", "\xff.02", "N", "No"}}));
}

} // namespace
