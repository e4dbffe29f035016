/* hxcli's check of a command's arguments, seen from outside: what the command's module is
 * handed for every line it accepts, and the one-line refusal of every line it does not. */
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{

using hxtest::Result;

const hxtest::System kOne = {
    "hostA:WV",      "00000000000400000000000000000000", "WV", "06.30", "LVL=03", "Y", "HUB",
    "<NM>hostA</NM>"};

/* hxcli installed with a module whose listsystems prints the arguments it receives. */
class CommandLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hxtest::makeHub(hub_, {kOne}, {hxtest::currentUser()});
        echo_ = e2e::installCopy(install_, ECHO_MODULE_PATH);
    }

    /* echo-hxcli --hub HUB listsystems ARGS... */
    Result run(const std::vector<std::string> &args) const
    {
        std::vector<std::string> all = {"--hub", hub_, "listsystems"};
        all.insert(all.end(), args.begin(), args.end());
        return hxtest::run(echo_, all);
    }

    /* What the echo module prints when it is handed `args` after the command's name. */
    std::string handed(const std::vector<std::string> &args) const
    {
        std::string text = "argv[0] = " + echo_ + "\nargv[1] = listsystems\n";
        for (std::size_t i = 0; i < args.size(); ++i)
            text += "argv[" + std::to_string(i + 2) + "] = " + args[i] + "\n";
        return text;
    }

    hxtest::ScratchDir dir_;
    hxtest::ScratchDir install_;
    const std::string hub_ = dir_.file("hub.db");
    std::string echo_;
};

struct Accepted {
    std::vector<std::string> line;   /* after the command's name */
    std::vector<std::string> module; /* what the module is handed after its name */
};

TEST_F(CommandLine, EveryLineTheModuleGivesAMeaningReachesItUnchanged)
{
    const Accepted cases[] = {
        {{}, {}},
        {{"-t", "wv", "yb", "-d"}, {"-t", "wv", "yb", "-d"}},
        /* -t without values: before an option, or last. */
        {{"-t", "-d"}, {"-t", "-d"}},
        {{"-d", "-t"}, {"-d", "-t"}},
        /* -n last has no value and is ignored; a node value may begin with '-'. */
        {{"-d", "-n"}, {"-d", "-n"}},
        {{"-n", "-x"}, {"-n", "-x"}},
        {{"-n", "-h"}, {"-n", "-h"}},
        {{"-n", "--no-headers"}, {"-n", "--no-headers"}},
        /* a node value that spells an option is also that option, as the module reads it */
        {{"-n", "-t", "wv"}, {"-n", "-t", "wv"}},
        /* repeated options: the module heeds the first list and the last node */
        {{"-t", "WV", "-t", "YB"}, {"-t", "WV", "-t", "YB"}},
        {{"-n", "a", "-n", "b"}, {"-n", "a", "-n", "b"}},
        {{"-d", "-d", "--detail"}, {"-d", "-d", "--detail"}},
        /* -t, -s and -n in any letter case, -d and -ns exactly */
        {{"-T", "wv", "--TYPES", "yb", "-S", "s1", "--Servers", "s2", "-N", "x"},
         {"-T", "wv", "--TYPES", "yb", "-S", "s1", "--Servers", "s2", "-N", "x"}},
        {{"--detail", "--nonstandard", "-ns"}, {"--detail", "--nonstandard", "-ns"}},
        /* an empty argument is a value */
        {{"-s", "srvA", "", "-d"}, {"-s", "srvA", "", "-d"}},
        /* host options after the command are taken out with their values */
        {{"-t", "wv", "--output", "table", "-d"}, {"-t", "wv", "-d"}},
        {{"--no-headers", "-t", "wv", "yb"}, {"-t", "wv", "yb"}},
        {{"-d", "--hub", "elsewhere.db", "--hub=" + hub_}, {"-d"}},
        {{"--output=table", "-n", "x"}, {"-n", "x"}},
    };
    for (const Accepted &tc : cases) {
        const std::string label = ::testing::PrintToString(tc.line);
        const Result r = run(tc.line);
        EXPECT_EQ(r.exitCode, 0) << label << r.err;
        EXPECT_EQ(r.out, handed(tc.module)) << label;
        EXPECT_EQ(r.err, "") << label;
    }
}

struct Refused {
    std::vector<std::string> line;
    const char *why; /* the line that names the argument, after "hxcli: listsystems: " */
};

TEST_F(CommandLine, LinesTheModuleWouldPartlyIgnoreAreRefusedWithOneLine)
{
    const Refused cases[] = {
        {{"-x"}, "unknown option '-x'"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--type=wv"}, "unknown option '--type=wv' (did you mean '--type wv'?)"},
        {{"--detail=yes"}, "unknown option '--detail=yes' (--detail takes no value)"},
        {{"-D"}, "unknown option '-D' (did you mean '-d'?)"},
        {{"-NS"}, "unknown option '-NS' (did you mean '-ns'?)"},
        {{"--Detail"}, "unknown option '--Detail' (did you mean '--detail'?)"},
        {{"-t", "wv", "--tpye", "yb"}, "unknown option '--tpye' (did you mean '--type'?)"},
        {{"--nodes", "x"}, "unknown option '--nodes' (did you mean '--node'?)"},
        {{"--no-header"}, "unknown option '--no-header' (did you mean '--no-headers'?)"},
        {{"-"}, "unknown option '-'"},
        {{"--"}, "unknown option '--'"},
        {{"extra"}, "unexpected argument 'extra': no option takes it as a value"},
        {{"-d", "type", "wv"},
         "unexpected argument 'type': no option takes it as a value (did you mean '-t'?)"},
        {{"-n", "x", "y"}, "unexpected argument 'y': no option takes it as a value"},
        /* A host option ends a list: the word after it is stranded, not a type. */
        {{"-t", "wv", "--output", "json", "yb"},
         "unexpected argument 'yb': no option takes it as a value"},
        /* The value of -n is the argument after it, even a host option's name. */
        {{"-n", "--output", "json"}, "unexpected argument 'json': no option takes it as a value"},
        /* Host options after the command are read as before it. */
        {{"-d", "--output"}, "option --output needs a value"},
        {{"--output", "xml"}, "unknown output format 'xml' (use table, csv or json)"},
        {{"--hub="}, "option --hub needs a non-empty value"},
        {{"--no-headers=1"}, "option --no-headers takes no value"},
    };
    for (const Refused &tc : cases) {
        const std::string label = ::testing::PrintToString(tc.line);
        const Result r = run(tc.line);
        EXPECT_EQ(r.exitCode, 64) << label;
        EXPECT_EQ(r.out, "") << label << ": the module must not run";
        EXPECT_EQ(r.err, std::string("hxcli: listsystems: ") + tc.why +
                             "\nTry 'hxcli listsystems --help' for more information.\n")
            << label;
    }
}

TEST_F(CommandLine, HelpOfTheCommandListsItsOptions)
{
    for (const std::vector<std::string> &line :
         {std::vector<std::string>{"--help"}, {"-h"}, {"-t", "wv", "--help"}, {"-x", "-h"}}) {
        const std::string label = ::testing::PrintToString(line);
        const Result r = run(line);
        EXPECT_EQ(r.exitCode, 0) << label;
        EXPECT_EQ(r.err, "") << label;
        EXPECT_EQ(r.out.rfind("Usage: hxcli [OPTIONS] listsystems [-t TYPE...] [-s SERVER...] "
                              "[-n NODE]\n"
                              "                                   [-d] [-ns]\n",
                              0),
                  0u)
            << r.out;
        for (const char *option :
             {"\n  -t, --type, --types TYPE...\n", "\n  -s, --server, --servers SERVER...\n",
              "\n  -n, --node NODE  ", "\n  -d, --detail     ", "\n  -ns, --nonstandard\n"})
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
}

TEST(HxcliOptions, VersionAndHostOptionsOnEitherSideOfTheCommand)
{
    const Result version = hxtest::hxcli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("hxcli [0-9]+\\.[0-9]+\n")))
        << version.out;
    EXPECT_EQ(version.err, "");

    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    hxtest::makeHub(hub, {kOne}, {hxtest::currentUser()});
    const std::string json = "[\n  {\"name\": \"hostA:WV\", \"product\": \"WV\", \"version\": "
                             "\"06.30.03\", \"online\": true}\n]\n";
    const struct {
        std::vector<std::string> line;
        std::string out;
    } cases[] = {
        {{"listsystems", "--hub", hub, "--output", "json"}, json},
        /* of an option given twice the last counts */
        {{"--output", "csv", "--hub", hub, "listsystems", "--output", "json"}, json},
        {{"--hub", "missing.db", "listsystems", "--hub=" + hub, "--output=json"}, json},
        {{"listsystems", "--no-headers", "--hub", hub, "-t", "wv"}, "hostA:WV  WV  06.30.03  Y\n"},
    };
    for (const auto &tc : cases) {
        const Result r = hxtest::hxcli(tc.line);
        EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(tc.line) << r.err;
        EXPECT_EQ(r.out, tc.out) << ::testing::PrintToString(tc.line);
    }
}

} // namespace
