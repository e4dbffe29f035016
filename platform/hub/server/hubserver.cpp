#include "platform/hub/server/hubserver.h"

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/query/hubquery.h"
#include "platform/hub/request/hubrequest.h"

#include <vector>

namespace hub
{

hx::Status serveRequest(HubConnection &connection, std::string_view request, ByteBuffer &answer)
{
    answer.clear();
    std::string queryText;
    if (hx::Status status = readRequest(request, queryText); !status.ok())
        return status;

    Query query;
    if (hx::Status status = parseQuery(queryText, query); !status.ok())
        return hx::Status(status.code(),
                          "query refused: " + status.message() + ": [" + queryText + "]");

    const std::string location = displayLocation(connection.location());
    Hub *hub = nullptr;
    if (hx::Status status = connection.hub(hub); !status.ok())
        return hx::Status(status.code(), "cannot open hub " + location + ": " + status.message());

    std::vector<const char *> names;
    for (int column : query.columns)
        names.push_back(query.table->columns[column]);
    AnswerSink sink(names.data(), names.size(), answer);
    if (hx::Status status = hub->runQuery(query, sink); !status.ok()) {
        answer.clear();
        return hx::Status(status.code(), "query failed on hub " + location + ": " +
                                             status.message() + ": [" + queryText + "]");
    }
    sink.finish();
    return hx::Status();
}

} // namespace hub
