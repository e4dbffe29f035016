/* A streamed answer handed on by a second thread while the query runs: the sink gets the
 * bytes that serving on one thread gives, in order; a sink's refusal stops the query with
 * its status; a failure of the query after rows ends the request as on one thread; and one
 * client serves request after request. */
#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/client/hubembeddedclient.h"
#include "platform/hub/client/hubpipeline.h"
#include "platform/hub/query/hubquery.h"
#include "platform/hub/request/hubrequest.h"
#include "platform/hub/server/hubserver.h"
#include "tests/hub/support/hubtestsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <new>
#include <string>
#include <vector>

namespace
{

const char kQuery[] = "SELECT NODE, PRODUCT, HOSTADDR FROM Q7SRV.INODESTS";

/* Runs `call` and gives its result; a call still running after a minute fails the test and
 * ends the program, since a hung thread cannot be stopped. */
template <typename Call> auto withinBound(Call call)
{
    std::packaged_task<decltype(call())()> task(call);
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    if (result.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "the request did not end";
        std::abort();
    }
    return result.get();
}

/* The chunks as they come; refuses the `refuseAt`-th (1-based) with `refusal`, or throws
 * std::bad_alloc at it when `throws`. */
class Recorder : public hub::AnswerChunks
{
public:
    Recorder(std::size_t refuseAt = 0, hx::Status refusal = hx::Status(), bool throws = false)
        : refuseAt_(refuseAt), refusal_(std::move(refusal)), throws_(throws)
    {
    }
    hx::Status write(std::string_view bytes) override
    {
        if (++calls == refuseAt_) {
            if (throws_)
                throw std::bad_alloc();
            return refusal_;
        }
        if (refuseAt_ != 0 && calls > refuseAt_)
            ADD_FAILURE() << "chunk " << calls << " handed on after the refusal";
        bytes_.append(bytes);
        return hx::Status();
    }
    std::string bytes_;
    std::size_t calls = 0;

private:
    std::size_t refuseAt_;
    hx::Status refusal_;
    bool throws_;
};

/* How a scripted query ends after its rows. */
enum class Ending { kOk, kStatus, kThrow };

/* A hub whose every query writes `rows` rows of `width` bytes a value, then ends as told, and
 * counts the rows its sink took. */
class ScriptedHub : public hub::Hub
{
public:
    std::size_t rows = 0;
    std::size_t width = 1000;
    Ending ending = Ending::kOk;
    hx::Status failure{hub::kQueryTimeout, "the query ran too long"};
    std::size_t taken = 0;

    hx::Status checkSchema() override { return hx::Status(); }
    hx::Status isAuthorized(std::string_view, bool &authorized) override
    {
        authorized = true;
        return hx::Status();
    }
    hx::Status runQuery(const hub::Query &query, hub::RowSink &sink) override
    {
        taken = 0;
        if (hx::Status status = sink.begin(hub::RowsHint{}); !status.ok())
            return status;
        std::vector<std::string> values(query.columns.size());
        std::vector<std::string_view> views(values.size());
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < values.size(); ++c) {
                values[c] = std::to_string(r) + std::string(width, static_cast<char>('a' + c));
                views[c] = values[c];
            }
            if (hx::Status status = sink.row(views.data()); !status.ok())
                return status;
            ++taken;
        }
        if (ending == Ending::kThrow)
            throw std::bad_alloc();
        return ending == Ending::kStatus ? failure : hx::Status();
    }
};

/* An engine of "script:" locations that opens the one scripted hub, which it lends out. */
class ScriptedEngine : public hub::Engine
{
public:
    explicit ScriptedEngine(ScriptedHub &hub) : hub_(hub) {}
    const char *name() const override { return "script"; }
    bool servesScheme(std::string_view scheme) const override { return scheme == "script"; }
    hx::Status checkLocation(const std::string &) const override { return hx::Status(); }
    hx::Status open(const std::string &, const hub::OpenOptions &,
                    std::unique_ptr<hub::Hub> &hub) const override
    {
        hub = std::make_unique<Lent>(hub_);
        return hx::Status();
    }
    hx::Status openWriter(const std::string &, bool,
                          std::unique_ptr<hub::HubWriter> &) const override
    {
        return hx::Status::failure("not written in this test");
    }

private:
    class Lent : public hub::Hub
    {
    public:
        explicit Lent(ScriptedHub &hub) : hub_(hub) {}
        hx::Status checkSchema() override { return hub_.checkSchema(); }
        hx::Status isAuthorized(std::string_view user, bool &authorized) override
        {
            return hub_.isAuthorized(user, authorized);
        }
        hx::Status runQuery(const hub::Query &query, hub::RowSink &sink) override
        {
            return hub_.runQuery(query, sink);
        }

    private:
        ScriptedHub &hub_;
    };
    ScriptedHub &hub_;
};

/* A scripted hub of `rows` rows with its engine and a connection to it. */
struct Scripted {
    explicit Scripted(std::size_t rowCount) { hub.rows = rowCount; }
    ScriptedHub hub;
    ScriptedEngine engine{hub};
    hub::EngineRegistry registry{{&engine}};
    hub::HubConnection connection{"script://hub", registry};
};

/* The rows of about `chunks` chunks of the scripted hub's answer. */
std::size_t rowsOfChunks(std::size_t chunks)
{
    return chunks * hub::kPipelineChunkBytes / (3 * 1000) + 1;
}

/* The status and the bytes of one request. */
struct Served {
    hx::Status status;
    std::string bytes;
};

Served servePipelined(hub::HubConnection &connection, Recorder &&sink = Recorder())
{
    const std::string request = hub::buildRequest(kQuery);
    hx::Status status =
        withinBound([&] { return hub::serveRequestPipelined(connection, request, sink); });
    return {status, sink.bytes_};
}

Served serveOnOneThread(hub::HubConnection &connection, Recorder &&sink = Recorder())
{
    hx::Status status = hub::serveRequest(connection, hub::buildRequest(kQuery), sink);
    return {status, sink.bytes_};
}

TEST(HubPipeline, StreamsEveryAnswerOfOneClientAsItsWholeAnswer)
{
    hubtest::ScratchDir dir;
    const std::string path = dir.file("hub.db");
    hubtest::makeHub(path, "NODE,PRODUCT,HOSTADDR\nalpha,WV,ip.pipe:#10.0.0.1[1918]\n");
    const char single[] = "SELECT NODE, PRODUCT, HOSTADDR FROM Q7SRV.INODESTS WHERE NODE = 'alpha'";
    hubtest::execSql(path, "WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq "
                           "WHERE i < 60000) INSERT INTO INODESTS (NODE, PRODUCT, HOSTADDR) "
                           "SELECT printf('host%06d:WV', i), 'WV', printf('ip.pipe:#10.%d.%d.1"
                           "[1918]<NM>host%06d</NM>', i / 256, i % 256, i) FROM seq;");
    hub::EmbeddedClient client(path);
    const struct {
        const char *query;
        std::size_t rows;
    } cases[] = {{kQuery, 60001}, {single, 1}, {kQuery, 60001}, {single, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        hub::ByteBuffer whole;
        ASSERT_TRUE(hubtest::ok(client.query(c.query, whole)));
        Recorder streamed;
        ASSERT_TRUE(
            hubtest::ok(withinBound([&] { return client.streamQuery(c.query, streamed); })));
        EXPECT_TRUE(streamed.bytes_ == std::string(whole.view()));
        if (c.rows > 1) {
            EXPECT_GT(streamed.calls, hub::kChunksAhead + 2);
        }
        int rows = 0;
        char **values = nullptr;
        ASSERT_TRUE(hubtest::ok(hub::parseAnswerIntoArray(streamed.bytes_, 3, &rows, &values)));
        EXPECT_EQ(static_cast<std::size_t>(hubtest::takeValues(values, rows, 3).size()), c.rows);
    }
}

TEST(HubPipeline, ARefusingSinkStopsTheQueryWithItsStatus)
{
    const std::size_t chunks = 40;
    const hx::Status refusal(42, "the sink is full");
    const struct {
        std::size_t refuseAt;
        bool throws;
        int code;
    } cases[] = {{1, false, 42}, {3, false, 42}, {12, false, 42}, {3, true, hub::kNoMemory}};
    for (const auto &c : cases) {
        SCOPED_TRACE("refused at chunk " + std::to_string(c.refuseAt));
        Scripted scripted(rowsOfChunks(chunks));
        const Served served =
            servePipelined(scripted.connection, Recorder(c.refuseAt, refusal, c.throws));
        EXPECT_EQ(served.status.code(), c.code);
        if (!c.throws) {
            EXPECT_EQ(served.status.message(), refusal.message());
        }
        /* The query stopped once the chunks ahead of the sink filled the ring. */
        EXPECT_LT(scripted.hub.taken, rowsOfChunks(c.refuseAt + hub::kChunksAhead + 2));
        EXPECT_EQ(served.bytes.size() / hub::kPipelineChunkBytes, c.refuseAt - 1);
    }
}

TEST(HubPipeline, AQueryThatFailsAfterRowsEndsAsOnOneThread)
{
    const std::size_t manyChunks = rowsOfChunks(30);
    const struct {
        const char *name;
        std::size_t rows;
        Ending ending;
    } cases[] = {
        {"no rows, then a time bound", 0, Ending::kStatus},
        {"rows of one chunk, then a time bound", 5, Ending::kStatus},
        {"rows of many chunks, then a time bound", manyChunks, Ending::kStatus},
        {"rows of many chunks, then no memory", manyChunks, Ending::kThrow},
        {"rows of many chunks, all of them", manyChunks, Ending::kOk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scripted pipelined(c.rows);
        Scripted oneThread(pipelined.hub.rows);
        pipelined.hub.ending = oneThread.hub.ending = c.ending;
        const Served expected = serveOnOneThread(oneThread.connection);
        const Served served = servePipelined(pipelined.connection);
        EXPECT_EQ(served.status.code(), expected.status.code());
        EXPECT_EQ(served.status.message(), expected.status.message());
        EXPECT_TRUE(served.bytes == expected.bytes);
        const hx::Status outcome = hub::answerOutcome(served.bytes);
        EXPECT_EQ(outcome.code(), expected.status.code()) << outcome.message();
    }
}

} // namespace
