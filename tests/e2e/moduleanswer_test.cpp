/* The command module on the real host services, in this process: a server listing of 8,000
 * systems, a large answer, that the module reads twice (processResponse looks for subnode
 * agents among its rows, then displayInfo reads it again for the table) while the hub changes
 * between the request and the reading. The table is the hub as the request found it, every
 * time the module reads the response or a copy of it, and no request is sent for it again.
 *
 * The program defines issueSoapRequest itself, so that the module's requests come here first
 * (it exports its symbols, and the module takes its host services from the process): each
 * goes on to the host's own, and the hub is changed once the listing's answer is in, before
 * the module has read it. The module is loaded with dlopen for each case, so that its state
 * starts anew. */
#include "host/hostsvc.h"
#include "platform/hostsvc/hxlisting.h"
#include "platform/hostsvc/hxsession.h"
#include "tests/e2e/e2e_serverhub.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/streamcapture.h"
#include "vrx/cli/vrxcliutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <string>
#include <vector>

#ifndef VRXCLI_MODULE_PATH
#error "VRXCLI_MODULE_PATH names the command module"
#endif
#ifndef RESOURCE_DIR
#error "RESOURCE_DIR names the resource files"
#endif

namespace
{

/* The requests the module sent in this case, and what to do once an answer is in. */
struct Requests {
    std::vector<std::string> queries;
    std::vector<const char *> responses; /* null for a failed request */
    std::function<void(const std::string &query)> answered;
};

Requests requests;

} // namespace

extern "C" int issueSoapRequest(void *requestHandle, const char *query, int flags, char **response,
                                void *requestContext)
{
    using Issue = int (*)(void *, const char *, int, char **, void *);
    static const Issue hostIssue = reinterpret_cast<Issue>(dlsym(RTLD_NEXT, "issueSoapRequest"));
    if (hostIssue == nullptr)
        std::abort(); /* the host's services are not loaded: nothing here could be trusted */
    const int status = hostIssue(requestHandle, query, flags, response, requestContext);
    requests.queries.push_back(query != nullptr ? query : "");
    requests.responses.push_back(status == 0 && response != nullptr ? *response : nullptr);
    if (requests.answered)
        requests.answered(requests.queries.back());
    return status;
}

namespace
{

using e2e::Rows;

/* The module, loaded for one case; its exports this test calls. */
class Module
{
public:
    Module() : handle_(dlopen(VRXCLI_MODULE_PATH, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle_ == nullptr)
            return;
        listsystems = reinterpret_cast<decltype(listsystems)>(dlsym(handle_, "listsystems"));
        processResponse =
            reinterpret_cast<decltype(processResponse)>(dlsym(handle_, "processResponse"));
        displayInfo = reinterpret_cast<decltype(displayInfo)>(dlsym(handle_, "displayInfo"));
    }
    ~Module()
    {
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    bool loaded() const
    {
        return listsystems != nullptr && processResponse != nullptr && displayInfo != nullptr;
    }

    decltype(&::listsystems) listsystems = nullptr;
    decltype(&::processResponse) processResponse = nullptr;
    decltype(&::displayInfo) displayInfo = nullptr;

private:
    void *handle_;
};

/* The message buffer, as hxcli gives it. */
char messageArea[HX_MSGBUF_SIZE];

/* What one call of the module left: its code, the message buffer and the listing. */
struct Outcome {
    int rc = -1;
    std::string message;
    std::string listing;
};

template <typename Call> Outcome callModule(Call call)
{
    Outcome outcome;
    messageArea[0] = '\0';
    char *msgBuf = messageArea;
    char completion = 'N';
    {
        hxtest::Capture out(stdout);
        outcome.rc = call(&msgBuf, &completion);
        outcome.listing = out.text();
    }
    messageArea[HX_MSGBUF_SIZE - 1] = '\0';
    outcome.message = messageArea;
    return outcome;
}

bool isListingQuery(const std::string &query)
{
    return query.rfind("SELECT NODE, AFFINITIES,", 0) == 0;
}

/* How the hub changes while the module holds its answer. */
struct HubChange {
    const char *name;
    /* Changes the hub (the file `hub`, the session's hub for the case). */
    void (*change)(const std::string &hub, const hxtest::ScratchDir &dir);
    /* Checks that a new request of `query` sees the change. */
    void (*seen)(const std::string &query, const hxtest::ScratchDir &dir);
};

void PrintTo(const HubChange &change, std::ostream *out)
{
    *out << change.name;
}

/* A new request of `query`: its status and, when it succeeded, its rows of six columns. */
int requestAgain(const std::string &query, int *rows)
{
    char *response = nullptr;
    const int status = issueSoapRequest(nullptr, query.c_str(), 0, &response, nullptr);
    *rows = -1;
    if (status != 0)
        return status;
    char **values = nullptr;
    if (parseSoapResponseIntoArray(response, rows, 6, &values) != 0)
        return -1;
    for (int i = 0; i < *rows * 6; ++i)
        std::free(values[i]);
    std::free(values);
    return 0;
}

const HubChange kChanges[] = {
    {"GainsASubnodeAgentUnderTheServer",
     [](const std::string &hub, const hxtest::ScratchDir &) { e2e::importSubnodeAgent(hub); },
     [](const std::string &query, const hxtest::ScratchDir &) {
         int rows = 0;
         ASSERT_EQ(requestAgain(query, &rows), 0);
         EXPECT_EQ(rows, e2e::kServerSystems + 1) << "the new request sees gx1";
     }},
    {"IsOverwrittenWithNoHub",
     [](const std::string &hub, const hxtest::ScratchDir &) {
         hxtest::writeFile(hub, std::string(8192, '#'));
     },
     [](const std::string &query, const hxtest::ScratchDir &) {
         int rows = 0;
         EXPECT_NE(requestAgain(query, &rows), 0);
     }},
    {"IsOutOfReach",
     [](const std::string &, const hxtest::ScratchDir &dir) {
         hx::session().hubPath = dir.file("gone.db");
     },
     [](const std::string &query, const hxtest::ScratchDir &dir) {
         int rows = 0;
         EXPECT_NE(requestAgain(query, &rows), 0);
         EXPECT_FALSE(hxtest::fileExists(dir.file("gone.db")));
     }},
};

class LargeServerListing : public testing::TestWithParam<HubChange>
{
protected:
    void SetUp() override
    {
        hub_ = dir_.file("hub.db");
        e2e::makeServerHub(hub_);
        hx::Session &session = hx::session();
        session.hubPath = hub_;
        session.resourceDir = RESOURCE_DIR;
        session.output = hx::findListingFormat("csv");
        ASSERT_NE(session.output, nullptr);
        requests = Requests{};
    }
    void TearDown() override
    {
        requests = Requests{};
        hx::session().end();
    }

    hxtest::ScratchDir dir_;
    std::string hub_;
};

TEST_P(LargeServerListing, IsTheHubAsTheRequestFoundItEveryTimeTheModuleReadsIt)
{
    const HubChange &change = GetParam();
    const std::string expected = e2e::csv(e2e::serverListing());
    Module module;
    ASSERT_TRUE(module.loaded()) << dlerror();

    bool changed = false;
    requests.answered = [&](const std::string &query) {
        if (isListingQuery(query) && !changed) {
            changed = true;
            change.change(hub_, dir_);
        }
    };
    char args[][16] = {"hxcli", "listsystems", "-s", "SRV1"};
    char *argv[] = {args[0], args[1], args[2], args[3], nullptr};
    const Outcome entry = callModule([&](char **msgBuf, char *completion) {
        char queryReady = 'N';
        return module.listsystems(4, argv, msgBuf, nullptr, 0, nullptr, completion, &queryReady,
                                  nullptr);
    });
    requests.answered = nullptr;
    ASSERT_TRUE(changed);
    EXPECT_EQ(entry.rc, 0) << entry.message;
    EXPECT_EQ(entry.message, "");
    EXPECT_TRUE(entry.listing == expected)
        << "the listing (" << entry.listing.size() << " bytes) is not the " << e2e::kServerSystems
        << " systems of the hub as it was; it begins [" << entry.listing.substr(0, 200) << "]";
    /* The server check and the listing; nothing asked again. */
    ASSERT_EQ(requests.queries.size(), 2u);
    EXPECT_TRUE(isListingQuery(requests.queries[1])) << requests.queries[1];
    const char *response = requests.responses[1];
    ASSERT_NE(response, nullptr);
    EXPECT_GT(std::strlen(response), std::size_t{512} * 1024) << "the answer is a large one";

    /* The module reads the same response again, and a copy of it. */
    char *copy = strdup(response);
    ASSERT_NE(copy, nullptr);
    for (char *text : {const_cast<char *>(response), copy}) {
        SCOPED_TRACE(text == copy ? "a copy of the response" : "the host's response");
        const Outcome expanded = callModule([&](char **msgBuf, char *completion) {
            return module.processResponse(msgBuf, text, completion, nullptr, nullptr);
        });
        EXPECT_EQ(expanded.rc, 0) << expanded.message;
        EXPECT_TRUE(expanded.listing == expected) << expanded.listing.substr(0, 200);
        const Outcome table = callModule([&](char **msgBuf, char *completion) {
            return module.displayInfo(msgBuf, text, completion);
        });
        EXPECT_EQ(table.rc, 0) << table.message;
        EXPECT_TRUE(table.listing == expected) << table.listing.substr(0, 200);
    }
    EXPECT_EQ(std::strcmp(copy, response), 0) << "the response stays as it came";
    std::free(copy);
    EXPECT_EQ(requests.queries.size(), 2u);

    /* The change is real: a new request sees it. */
    change.seen(requests.queries[1], dir_);
}

INSTANTIATE_TEST_SUITE_P(HubChanges, LargeServerListing, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<HubChange> &caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
