/* Every request a command sends reaches the hub as exactly one query, however often the command
 * then reads its answer: the real hxcli against a real hxhubd, which logs one line per request
 * ("... POST /v1/query 200 ..."), on a hub whose server listing is a large answer that the
 * module reads twice (e2e_serverhub.h). The authorisation check is a request of its own
 * (POST /v1/authorize), counted apart. The server is stopped after the command, so that its
 * log is whole when it is counted. */
#include "tests/e2e/e2e_serverhub.h"
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

using e2e::Rows;

/* The lines of `text` that hold `piece`. */
int linesWith(const std::string &text, const std::string &piece)
{
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(piece) != std::string::npos;
    return count;
}

struct Command {
    const char *name;
    bool subnodeAgent; /* the hub has gx1 with its subnodes under SRV1 */
    std::vector<std::string> args;
    int queries;    /* the requests the command makes, as its flow goes */
    bool announced; /* the module traces each of them ("issuing ... request") */
    Rows (*listing)();
};

void PrintTo(const Command &command, std::ostream *out)
{
    *out << command.name;
}

Rows serverAndSubnodes()
{
    Rows rows = e2e::subnodeAgentListing();
    for (auto &row : e2e::serverListing())
        rows.push_back(row);
    return rows;
}

/* The systems on host42, the host of sys0042:KP. */
Rows host42()
{
    Rows rows;
    const Rows all = e2e::serverListing();
    for (int i = 42; i < e2e::kServerSystems; i += 100)
        rows.push_back(all[static_cast<std::size_t>(i)]);
    return rows;
}

const Command kCommands[] = {
    /* The server check, then the listing: read once for subnode agents, once for the table. */
    {"ServerListing", false, {"-s", e2e::kServer}, 2, true, [] { return e2e::serverListing(); }},
    /* ... and the listing widened by the systems behind gx1. */
    {"ServerListingWithASubnodeAgent", true, {"-s", e2e::kServer}, 3, true, serverAndSubnodes},
    /* The node's host name, then the systems on that host; the node flow announces neither. */
    {"Node", false, {"-n", "sys0042:KP"}, 2, false, host42},
};

class QueriesPerRequest : public testing::TestWithParam<Command>
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new hxtest::ScratchDir;
        e2e::makeServerHub(dir_->file("hub.db"));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    static hxtest::ScratchDir *dir_;
};

hxtest::ScratchDir *QueriesPerRequest::dir_ = nullptr;

TEST_P(QueriesPerRequest, OneQueryReachesTheHubPerRequest)
{
    const Command &command = GetParam();
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    hxtest::writeFile(hub, hxtest::readFile(dir_->file("hub.db")));
    if (command.subnodeAgent) {
        ASSERT_NO_FATAL_FAILURE(e2e::importSubnodeAgent(hub));
    }
    const std::string trace = dir.file("trace");

    hxtest::HubDaemon daemon{hxtest::HubDaemon::Options(hub)};
    std::vector<std::string> args = {"--hub", daemon.unixLocation(), "--output", "csv",
                                     "listsystems"};
    args.insert(args.end(), command.args.begin(), command.args.end());
    const hxtest::Result r =
        hxtest::hxcli(args, {{"HX_TRACE", "detail"}, {"HX_TRACE_FILE", trace}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out == e2e::csv(command.listing()))
        << "the listing (" << r.out.size() << " bytes) begins [" << r.out.substr(0, 300) << "]";
    EXPECT_EQ(r.err, "");

    EXPECT_EQ(daemon.stop(), 0);
    const std::string log = daemon.log();
    EXPECT_EQ(linesWith(log, " POST /v1/query 200 "), command.queries) << log;
    EXPECT_EQ(linesWith(log, " POST /v1/query "), command.queries) << log;
    EXPECT_EQ(linesWith(log, " POST /v1/authorize 200 "), 1) << log;
    if (command.announced) {
        EXPECT_EQ(linesWith(hxtest::readFile(trace), "] issuing "), command.queries)
            << hxtest::readFile(trace).substr(0, 2000);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, QueriesPerRequest, testing::ValuesIn(kCommands),
                         [](const testing::TestParamInfo<Command> &caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
