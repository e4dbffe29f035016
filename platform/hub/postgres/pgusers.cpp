/* The list of a PostgreSQL hub's authorised users (Hub::authorizedUsers). */
#include "platform/hub/postgres/pghub.h"

#include "platform/hub/postgres/pgschema.h"

#include <algorithm>

namespace hub::postgres
{

hx::Status ReadHub::authorizedUsers(std::vector<std::string> &users)
{
    users.clear();
    const TableInfo &table = authorizedUsersTable();
    const std::string sql =
        "SELECT DISTINCT " + quoted(table.columns[0]) + " FROM " + quoted(table.fileName);
    Connection *db = nullptr;
    if (hx::Status status = connection(db); !status.ok())
        return status;
    const LibPq &pq = db->pq();
    /* Values in binary: the bytes as stored. */
    const Result result(
        pq, pq.PQexecParams(db->get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1));
    if (result.status() != PGRES_TUPLES_OK)
        return db->failure(result, kHubFailure);
    for (int row = 0; row < pq.PQntuples(result.get()); ++row)
        users.emplace_back(pq.PQgetvalue(result.get(), row, 0),
                           static_cast<std::size_t>(pq.PQgetlength(result.get(), row, 0)));
    std::sort(users.begin(), users.end()); /* bytewise, as the hub compares */
    return hx::Status();
}

} // namespace hub::postgres
