/* Hostile arguments: quotes, XML specials, entity-looking text, control characters and bytes
 * that are not UTF-8 as types, servers and nodes. Each ends in a listing or a clear message. */
#include "tests/e2e/e2e_support.h"
#include "tests/hostile/hostile_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using hostile::HubWriter;
using hostile::Outcome;

const char kWv[] = "00000000000400000000000000000000";
const char k099E[] = "099E: The request to the hub failed or its answer could not be used. "
                     "Run the command again with HX_TRACE=error to see why.\n";

// None of these is a product, server or node in the fixture's hub, so any match means that a
// character was taken as syntax or as a pattern: "*" or "%" read as a wildcard would find a:WV.
// Some contain lower-case letters, which shows where hxcli changes case and where it doesn't.
const std::vector<std::string> kSpecials = {
    "'",       "''",        "a'b", "\"", "&", "<", ">",   "]]>", "&amp;", "&lt;x&gt;", "&#39;",
    "&bogus;", "<![CDATA[", "*",   "%",  "_", "?", "[a]", "%1",  "x@HP",  "@2@",       "a b",
};

/* Control characters and bytes that are not UTF-8, which XML character data could not carry:
 * the request carries them as typed. */
const std::vector<std::string> kNotXmlText = {"\x01",         "a\x1b[0m",     "\xff", "\xc0\xaf",
                                              "\xed\xa0\x80", "\xef\xbf\xbf", "S\r1", "\r"};

// The hub holds one server, srvA, and one system that reports through it, a:WV. That is enough to
// tell a name that is known from one that is not.
class HostileArguments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The writer is local to SetUp, so it is gone before a test starts hxcli on the same hub.
        HubWriter writer(hub_);
        writer.add({"srvA", "", "HV", "06.30", "LVL=01", "Y", "HUB", "<NM>s</NM>"});
        writer.add({"a:WV", kWv, "WV", "06.30", "LVL=01", "Y", "srvA", "<NM>a</NM>"});
    }
    // Must stay declared before hub_, whose path is built from it.
    hxtest::ScratchDir dir_;
    const std::string hub_ = dir_.path() + "/hub.db";
};

TEST_F(HostileArguments, SpecialTypesFindNothingAndAreNamedInTheMessage)
{
    for (const std::string &type : kSpecials) {
        // The odd type stands beside a good one, so it must neither spoil the query nor widen it:
        // wv still finds its one system.
        const Outcome r = hostile::list(hub_, {"-t", type, "wv"});
        EXPECT_EQ(r.exitCode, 0) << type << ": " << r.err;
        EXPECT_EQ(r.out, e2e::csv({{"a:WV", "WV", "06.30.01", "Y"}})) << type;

        // The message names types in upper case, so the expected text is built likewise:
        // "&lt;x&gt;" becomes "&LT;X&GT;". Only a to z change (97 - 32 = 65, 'A'), whatever the
        // locale.
        std::string upper = type;
        for (char &c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        // Here the type matches nothing and one server is unknown. The unknown server decides the
        // outcome: exit code 6, with only that server named, as typed and not in upper case.
        const Outcome none = hostile::list(hub_, {"-t", type, "-s", "srvA", "x" + type});
        EXPECT_EQ(none.exitCode, 6) << type;
        EXPECT_EQ(none.err, "006E: The server 'x" + type +
                                "' does not connect to this hub: no "
                                "managed system reports through it.\n");
        // With known servers alone, finding nothing is a success again, and the message names both
        // the types and the servers.
        const Outcome empty = hostile::list(hub_, {"-t", type, "-s", "srvA"});
        EXPECT_EQ(empty.exitCode, 0) << type;
        EXPECT_EQ(empty.out, e2e::csv({})) << type;
        EXPECT_EQ(empty.err, "005I: No managed systems were found for the product types " + upper +
                                 " on the servers srvA.\n");
    }
}

TEST_F(HostileArguments, SpecialNodesAreLookedUpAsTyped)
{
    for (const std::string &node : kSpecials) {
        // Unlike a type, a node keeps its case in the message.
        const Outcome r = hostile::list(hub_, {"-n", node});
        EXPECT_EQ(r.exitCode, 8) << node;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "004E: No host name could be found for the node '" + node +
                             "': the hub knows no operating-system agent of that name, or its "
                             "address names no host.\n");
    }
}

TEST_F(HostileArguments, TextXmlCannotCarryIsSentAsTyped)
{
    // Among the samples are an overlong form of "/" (c0 af), an encoded surrogate (ed a0 80) and
    // U+FFFF (ef bf bf). Each is tried as a type, a server and a node; PrintToString keeps the
    // labels readable.
    for (const std::string &text : kNotXmlText) {
        const Outcome type = hostile::list(hub_, {"-t", text, "wv"});
        EXPECT_EQ(type.exitCode, 0) << ::testing::PrintToString(text) << ": " << type.err;
        EXPECT_EQ(type.out, e2e::csv({{"a:WV", "WV", "06.30.01", "Y"}}));
        // The text is given first as the only server, then after a known one. The result must be
        // the same, with srvA left out of the message. The first list spells out its type so that
        // the loop's element type can be deduced.
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"-s", text}, {"-s", "srvA", text}}) {
            const Outcome r = hostile::list(hub_, args);
            EXPECT_EQ(r.exitCode, 6) << ::testing::PrintToString(args);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "006E: The server '" + text +
                                 "' does not connect to this hub: no managed system reports "
                                 "through it.\n");
        }
        const Outcome node = hostile::list(hub_, {"-n", text});
        EXPECT_EQ(node.exitCode, 8) << ::testing::PrintToString(text);
        EXPECT_EQ(node.err, "004E: No host name could be found for the node '" + text +
                                "': the hub knows no operating-system agent of that name, or "
                                "its address names no host.\n");
    }
}

/* A carriage return stays one: a server named "S\r1" is not the server "S\n1". Names read
 * from the hub go back to it as they are, a subnode agent's among them. */
TEST_F(HostileArguments, ServersAndAgentsMatchByteForByte)
{
    const std::string hub = dir_.path() + "/bytes.db";
    {
        // b:WV and c:WV differ in one byte of their server's name. sub:GZ reports through the
        // agent g\x01\xff:GX, not through a server, so finding it takes a second step that uses a
        // name read from the hub.
        HubWriter writer(hub);
        writer.add({"S\r1", "", "HV", "06.30", "LVL=01", "Y", "HUB", "<NM>s</NM>"});
        writer.add({"b:WV", kWv, "WV", "06.30", "LVL=01", "Y", "S\r1", "<NM>b</NM>"});
        writer.add({"c:WV", kWv, "WV", "06.30", "LVL=01", "Y", "S\n1", "<NM>c</NM>"});
        writer.add({"g\x01\xff:GX", "", "GX", "06.30", "LVL=01", "Y", "S\r1", "<NM>g</NM>"});
        writer.add({"sub:GZ", "", "GZ", "06.30", "LVL=01", "Y", "g\x01\xff:GX", "<NM>g</NM>"});
    }
    const Outcome r = hostile::list(hub, {"-s", "S\r1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // sub:GZ is listed although its own row does not name S\r1; c:WV must be absent.
    EXPECT_EQ(r.out, e2e::csv({{"b:WV", "WV", "06.30.01", "Y"},
                               {"g\x01\xff:GX", "GX", "06.30.01", "Y"},
                               {"sub:GZ", "GZ", "06.30.01", "Y"}}));
    // This server has no row of its own. It counts as known because c:WV reports through it.
    const Outcome lf = hostile::list(hub, {"-s", "S\n1"});
    EXPECT_EQ(lf.exitCode, 0) << lf.err;
    EXPECT_EQ(lf.out, e2e::csv({{"c:WV", "WV", "06.30.01", "Y"}}));
    // CR LF is a third name, equal to neither of the others, so no line end may be turned into
    // another.
    const Outcome crlf = hostile::list(hub, {"-s", "S\r\n1"});
    EXPECT_EQ(crlf.exitCode, 6);
}

/* exec passes one argument of at most 128 KiB (its terminator included), so that is the
 * longest name a command line can carry; several of them reach the message buffer's bound. */
TEST_F(HostileArguments, NamesAsLongAsACommandLineAllows)
{
    // 131071 characters and the terminator make exactly 128 KiB. The letter is lower case so that
    // the type case at the end can show the change to upper case over the full length.
    const std::string longest(128 * 1024 - 1, 'n');
    const std::string hub = dir_.path() + "/long.db";
    {
        HubWriter writer(hub);
        writer.add({"a:WV", kWv, "WV", "06.30", "LVL=01", "Y", longest, "<NM>a</NM>"});
    }
    const Outcome listed = hostile::list(hub, {"-s", longest});
    // Only the start of the message is shown on failure, since it may repeat a name of 128 KiB.
    EXPECT_EQ(listed.exitCode, 0) << listed.err.substr(0, 200);
    EXPECT_EQ(listed.out, e2e::csv({{"a:WV", "WV", "06.30.01", "Y"}}));

    /* Nine valid names: the listing query would pass 1 MiB, so it is never sent. */
    std::vector<std::string> nine = {"-s"};
    // 9 * 131071 is 1179639 bytes, past the 1048576 of 1 MiB. Eight names come to 1048568 before
    // any other text of the query, so nine go over the bound by the names alone.
    nine.insert(nine.end(), 9, longest);
    const Outcome tooLong = hostile::list(hub, nine);
    EXPECT_EQ(tooLong.exitCode, 8);
    EXPECT_EQ(tooLong.out, "");
    EXPECT_EQ(tooLong.err, k099E);

    // As long as the known name and different only in its last character, so a comparison that
    // stopped early would take it for the known server.
    const std::string other = longest.substr(1) + "x";
    const Outcome unknown = hostile::list(hub, {"-s", other});
    EXPECT_EQ(unknown.exitCode, 6);
    EXPECT_EQ(unknown.err, "006E: The server '" + other +
                               "' does not connect to this hub: no "
                               "managed system reports through it.\n");

    // Here and for the type below, the message must carry the name in full, with its closing words
    // still after it.
    const Outcome node = hostile::list(hub, {"-n", longest});
    EXPECT_EQ(node.exitCode, 8);
    EXPECT_EQ(node.err, "004E: No host name could be found for the node '" + longest +
                            "': the hub knows no operating-system agent of that name, or its "
                            "address names no host.\n");

    const Outcome type = hostile::list(hub, {"-t", longest});
    EXPECT_EQ(type.exitCode, 0);
    EXPECT_EQ(type.err, "002I: No managed systems were found for the product types: " +
                            std::string(longest.size(), 'N') + "\n");
}

} // namespace
