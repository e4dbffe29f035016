/* A traced answer is legible: with every trace level on, the node flow traces the hub's whole
 * answer to its host-name query, and the values in it that hold a tab, a carriage return, a
 * line feed, a backslash or a control byte are written escaped, so that the trace file holds
 * no control byte but the tab and the line ends, and the answer's lines stay its lines. The
 * listing still shows every value as the hub holds it. On every way hxcli reaches a hub. */
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using e2e::Transport;

const char kKp[] = "00000000000000000000200000000000";

/* The node's address: every byte its answer escapes, around its host name. */
const std::string kHostaddr = "ip.pipe:#10.1.2.3[1918]\t\\\r\n\x7f<NM>hostA</NM>";
/* That address as the answer writes it. */
const std::string kHostaddrEscaped = "ip.pipe:#10.1.2.3[1918]\\t\\\\\\r\\n\\x7f<NM>hostA</NM>";
/* A system on the same host whose name holds them too, with an escape sequence. */
const std::string kOddNode = "odd\tname\\\r\n\x1b[31m:KP";

void makeHub(const std::string &path)
{
    hxtest::HubWriter hub(path);
    hub.add({"hostA:KP", kKp, "KP", "06.30", "LVL=01", "Y", "HUB", kHostaddr});
    hub.add({kOddNode, kKp, "KP", "06.20", "LVL=03", "N", "HUB",
             "ip.pipe:#10.1.2.3[1919]<NM>hostA</NM>"});
    hub.add({"hostB:KP", kKp, "KP", "06.30", "LVL=02", "Y", "HUB",
             "ip.pipe:#10.1.2.4[1918]<NM>hostB</NM>"});
    hub.close();
}

const std::vector<std::string> kHostA = {"hostA:KP", "KP", "06.30.01", "Y"};
const std::vector<std::string> kHostB = {"hostB:KP", "KP", "06.30.02", "Y"};
const std::vector<std::string> kOdd = {kOddNode, "KP", "06.20.03", "N"};

/* The first control byte of `text` other than TAB, CR and LF (DEL counts), as "0xHH" and
 * where it is; "" when there is none. */
std::string controlByte(const std::string &text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f) {
            char shown[8];
            std::snprintf(shown, sizeof shown, "0x%02x", c);
            const std::size_t from = i < 120 ? 0 : i - 120;
            return std::string(shown) + " at " + std::to_string(i) + ", after [" +
                   text.substr(from, i - from) + "]";
        }
    }
    return "";
}

class TracedAnswer : public testing::TestWithParam<Transport>
{
protected:
    void SetUp() override
    {
        makeHub(dir_.file("hub.db"));
        access_ = std::make_unique<e2e::HubAccess>(GetParam(), dir_.file("hub.db"));
    }

    /* hxcli ... --output csv listsystems ARGS with every trace level on; the trace in
     * *trace. */
    hxtest::Result listsystems(const std::vector<std::string> &args, std::string *trace)
    {
        const std::string file = dir_.file("trace" + std::to_string(++runs_));
        std::vector<std::string> all = {"--output", "csv", "listsystems"};
        all.insert(all.end(), args.begin(), args.end());
        const hxtest::Result r =
            access_->hxcli(all, {{"HX_TRACE", "all"}, {"HX_TRACE_FILE", file}});
        *trace = hxtest::readFile(file);
        return r;
    }

    hxtest::ScratchDir dir_;
    std::unique_ptr<e2e::HubAccess> access_;
    int runs_ = 0;
};

TEST_P(TracedAnswer, TheNodeFlowTracesTheWholeAnswerEscaped)
{
    std::string trace;
    const hxtest::Result r = listsystems({"-n", "hostA:KP"}, &trace);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, e2e::csv({kHostA, kOdd}));

    const std::string mark = "GET_NODE_HOSTNAME QUERY RESPONSE = [";
    const std::size_t at = trace.find(mark);
    ASSERT_NE(at, std::string::npos) << trace.substr(0, 2000);
    const std::size_t start = at + mark.size();
    /* The answer: its header line, its column, its row and its trailer, then the bracket. */
    const std::string trailer = "\\.\t0\t1\t\n]\n";
    const std::size_t end = trace.find(trailer, start);
    ASSERT_NE(end, std::string::npos) << trace.substr(start, 400);
    const std::string answer = trace.substr(start, end + trailer.size() - 2 - start);
    EXPECT_EQ(answer.rfind("HXA2\t1\t", 0), 0u) << answer;
    const std::size_t header = answer.find('\n');
    ASSERT_NE(header, std::string::npos);
    EXPECT_EQ(answer.substr(header + 1),
              "HOSTADDR\n" + kHostaddrEscaped + "\n" + trailer.substr(0, trailer.size() - 2));
    EXPECT_EQ(controlByte(trace), "");
}

TEST_P(TracedAnswer, AListingLeavesNoControlByteInTheTrace)
{
    std::string trace;
    const hxtest::Result r = listsystems({}, &trace);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, e2e::csv({kHostA, kHostB, kOdd}));
    EXPECT_NE(trace.find("issuing request: [SELECT NODE"), std::string::npos) << trace;
    EXPECT_EQ(controlByte(trace), "");
}

INSTANTIATE_TEST_SUITE_P(Transports, TracedAnswer, testing::ValuesIn(e2e::kEveryTransport),
                         [](const testing::TestParamInfo<Transport> &caseInfo) {
                             return testing::PrintToString(caseInfo.param);
                         });

} // namespace
