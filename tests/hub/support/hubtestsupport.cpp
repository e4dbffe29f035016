/*
 * Builds hub files for tests, sends requests to them and turns the results into plain vectors of
 * strings that a test can compare. A test usually makes a hub from CSV text, may alter it with raw
 * SQL, sends a query, and has the response parsed into rows whose C arrays are released on the
 * way. Statuses pass through one helper, so a failed check shows the code and message. The request
 * path sets the hub in the process-wide session, where it stays until the next request.
 */
#include "tests/hub/support/hubtestsupport.h"

#include "platform/hub/answer/hubanswer.h"

#include "host/hostsvc.h"
#include "platform/hub/admin/hubadmin.h"
#include "platform/hostsvc/hxsession.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace hubtest
{

testing::AssertionResult ok(const hx::Status &status)
{
    if (status.ok())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "status " << status.code() << ": " << status.message();
}

void makeHub(const std::string &path, const std::string &csv)
{
    ASSERT_TRUE(ok(hub::createHub(path)));
    // fmemopen reads the string's own memory, without a copy, and takes a non-const pointer; mode
    // "r" keeps it from writing there. `csv` has to outlive the stream, which is closed below.
    std::FILE *in = fmemopen(const_cast<char *>(csv.data()), csv.size(), "r");
    ASSERT_NE(in, nullptr);
    std::size_t imported = 0;
    const hx::Status imports = hub::importManagedSystems(path, in, "test csv", &imported);
    // Closed before the status is checked, because a failing ASSERT returns at once and would
    // leave the stream open.
    std::fclose(in);
    ASSERT_TRUE(ok(imports));
}

void execSql(const std::string &path, const std::string &sql)
{
    sqlite3 *db = nullptr;
    // Without the CREATE flag a wrong path is an error instead of a new, empty database.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // The message belongs to the connection, so it is read before the close. A failed open usually
    // still gives a handle, which must be closed as well.
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (db ? sqlite3_errmsg(db) : "no database");
    sqlite3_close(db);
}

Reply request(const std::string &hubPath, const std::string &query)
{
    hx::session().hubPath = hubPath;
    Reply reply;
    char *response = nullptr;
    reply.status = issueSoapRequest(nullptr, query.c_str(), 0, &response, nullptr);
    reply.response = response;
    return reply;
}

std::vector<std::vector<std::string>> rowsOf(const char *response, int columns)
{
    std::vector<std::vector<std::string>> rows;
    int rowCount = 0;
    char **values = nullptr;
    int status = parseSoapResponseIntoArray(response, &rowCount, columns, &values);
    EXPECT_EQ(status, 0) << "answer: " << (response ? response : "(null)");
    // Runs after a failed parse too: if that left no rows and a null array, the loops do nothing
    // and free accepts null.
    rows = takeValues(values, rowCount, columns);
    return rows;
}

std::vector<std::vector<std::string>> takeValues(char **values, int rowCount, int columns)
{
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < rowCount; ++r) {
        rows.emplace_back();
        // The cells lie row after row in one flat array: with 3 columns, row 1 and column 2 is at
        // 1 * 3 + 2 = 5.
        for (int c = 0; c < columns; ++c)
            rows.back().emplace_back(values[r * columns + c]);
    }
    // Each cell is an allocation of its own, so the cells go before the array that holds their
    // pointers.
    for (int i = 0; i < rowCount * columns; ++i)
        std::free(values[i]);
    std::free(values);
    return rows;
}

std::string answerOf(const std::vector<const char *> &columns,
                     const std::vector<std::vector<std::string>> &rows, const hx::Status &outcome)
{
    hub::ByteBuffer answer;
    hub::AnswerWriter writer(columns.data(), columns.size(), answer);
    EXPECT_TRUE(ok(writer.begin(hub::RowsHint{rows.size(), 0})));
    for (const auto &row : rows) {
        // The views point into `row`, and the writer gets no length: a row needs at least as many
        // texts as there are columns.
        const std::vector<std::string_view> values(row.begin(), row.end());
        EXPECT_TRUE(ok(writer.row(values.data())));
    }
    EXPECT_TRUE(ok(writer.end(outcome)));
    return std::string(answer.view());
}

} // namespace hubtest
