/*
 * Turns one request into an answer: reads it, parses its query, runs that on the connection's hub
 * and writes the rows through an AnswerWriter. Both serveRequest overloads share serve(), where a
 * null `chunks` means that the answer stays in the buffer. A failed query and a failed sink need
 * different endings, so the sink is wrapped in WatchedChunks, whose recorded failure decides
 * whether the answer can still be closed with a trailer.
 */
#include "platform/hub/server/hubserver.h"

#include "platform/hub/core/hublocation.h"
#include "platform/hub/query/hubquery.h"
#include "platform/hub/request/hubrequest.h"

#include <new>
#include <vector>

namespace hub
{

namespace
{

/* Remembers a failure of the chunk sink, so that it is told apart from the query's own. */
class WatchedChunks : public AnswerChunks
{
public:
    explicit WatchedChunks(AnswerChunks &chunks) : chunks_(chunks) {}
    hx::Status write(std::string_view bytes) override { return watched(chunks_.write(bytes)); }
    hx::Status take(ByteBuffer &chunk) override { return watched(chunks_.take(chunk)); }
    const hx::Status &failure() const { return failure_; }

private:
    hx::Status watched(hx::Status status)
    {
        // Keeps the first failure, since later ones on a broken sink may merely follow from it.
        if (!status.ok() && failure_.ok())
            failure_ = status;
        return status;
    }

    AnswerChunks &chunks_;
    hx::Status failure_;
};

/* The query's rows through `writer`; the outcome, with the messages that name the hub. */
hx::Status runQuery(HubConnection &connection, const Query &query, const std::string &queryText,
                    AnswerWriter &writer)
{
    const std::string location = displayLocation(connection.location());
    Hub *hub = nullptr;
    if (hx::Status status = connection.hub(hub); !status.ok())
        return hx::Status(status.code(), "cannot open hub " + location + ": " + status.message());
    try {
        if (hx::Status status = hub->runQuery(query, writer); !status.ok())
            return hx::Status(status.code(), "query failed on hub " + location + ": " +
                                                 status.message() + ": [" + queryText + "]");
    } catch (const std::bad_alloc &) {
        return hx::Status(kNoMemory, "query failed on hub " + location + ": out of memory");
    }
    return hx::Status();
}

/* Serves the request into `buffer`, handing it on to `chunks` when given, in pieces of about
 * `chunkBytes`. */
hx::Status serve(HubConnection &connection, std::string_view request, ByteBuffer &buffer,
                 WatchedChunks *chunks, std::size_t chunkBytes = AnswerWriter::kChunkBytes)
{
    std::string queryText;
    Query query;
    hx::Status outcome = readRequest(request, queryText);
    if (outcome.ok()) {
        outcome = parseQuery(queryText, query);
        if (!outcome.ok())
            outcome = hx::Status(outcome.code(),
                                 "query refused: " + outcome.message() + ": [" + queryText + "]");
    }
    if (!outcome.ok()) {
        // No columns are known yet, so a temporary writer with zero names carries just the
        // failure. Its result can be dropped: the wrapper has recorded any sink failure.
        if (chunks)
            (void)AnswerWriter(nullptr, 0, buffer, chunks).end(outcome);
        return outcome;
    }

    // The writer is given a pointer into this vector, so it is filled first and declared earlier,
    // which makes it outlive the writer.
    std::vector<const char *> names;
    for (int column : query.columns)
        names.push_back(query.table->columns[column]);
    AnswerWriter writer(names.data(), names.size(), buffer, chunks, chunkBytes);
    outcome = runQuery(connection, query, queryText, writer);
    // With a working sink a failed query goes on to end(), which closes the rows already sent with
    // a trailer.
    if (!outcome.ok() && (!chunks || !chunks->failure().ok()))
        return outcome; /* no answer to finish, or no one left to take it */
    if (hx::Status ended = writer.end(outcome); !ended.ok())
        return ended;
    return outcome;
}

} // namespace

hx::Status serveRequest(HubConnection &connection, std::string_view request, ByteBuffer &answer)
{
    answer.clear();
    hx::Status status = serve(connection, request, answer, nullptr);
    if (!status.ok())
        answer.clear();
    return status;
}

hx::Status serveRequest(HubConnection &connection, std::string_view request, AnswerChunks &chunks,
                        std::size_t chunkBytes)
{
    ByteBuffer buffer;
    WatchedChunks watched(chunks);
    hx::Status status = serve(connection, request, buffer, &watched, chunkBytes);
    // Asked first because runQuery may have wrapped the sink's failure in its own "query failed"
    // text.
    if (!watched.failure().ok())
        return watched.failure();
    return status;
}

} // namespace hub
