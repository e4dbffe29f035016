#include "platform/hub/server/hubserver.h"

#include "platform/hub/sqlite/hubconnection.h"
#include "platform/hub/query/hubquery.h"
#include "platform/hub/request/hubrequest.h"

namespace hub {

Status serveRequest(Connection &connection, const std::string &hubPath, std::string_view request,
                    std::string &answer, std::string &error)
{
    answer.clear();
    std::string queryText;
    Status status = readRequest(request, queryText, error);
    if (status != kOk)
        return status;

    Query query;
    status = parseQuery(queryText, query, error);
    if (status != kOk) {
        error = "query refused: " + error + ": [" + queryText + "]";
        return status;
    }

    status = connection.open(hubPath, error);
    if (status != kOk) {
        error = "cannot open hub " + hubPath + ": " + error;
        return status;
    }

    status = runQuery(connection, query, answer, error);
    if (status != kOk)
        error = "query failed on hub " + hubPath + ": " + error + ": [" + queryText + "]";
    return status;
}

} // namespace hub
