/*
 * Fixtures of the hub's tests: hub files made from CSV text, requests through the host
 * services, and a sink that keeps the rows a storage engine hands on.
 */
#ifndef TESTS_HUB_SUPPORT_HUBTESTSUPPORT_H
#define TESTS_HUB_SUPPORT_HUBTESTSUPPORT_H

#include "platform/base/hxstatus.h"
#include "platform/hub/core/hubrows.h"
#include "tests/support/files.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hubtest
{

/* Success for an ok status; otherwise a failure that shows its code and message. */
testing::AssertionResult ok(const hx::Status &status);

/* Scratch directories and whole files, as every suite has them (tests/support). */
using hxtest::fileExists;
using hxtest::readFile;
using hxtest::ScratchDir;
using hxtest::writeFile;

/* Creates a hub at `path` and imports `csv` (header row first) into it; fails the test on
 * error. */
void makeHub(const std::string &path, const std::string &csv);

/* Runs `sql` on the hub file `path` with SQLite directly, as another program would; fails the
 * test on error. */
void execSql(const std::string &path, const std::string &sql);

/* The result of one request through issueSoapRequest. */
struct Reply {
    int status = -1;
    const char *response = nullptr;
};

/* Sends `query` to the hub `hubPath` through issueSoapRequest. */
Reply request(const std::string &hubPath, const std::string &query);

/* Parses `response` into rows of `columns` texts through parseSoapResponseIntoArray; fails
 * the test when the parse fails. */
std::vector<std::vector<std::string>> rowsOf(const char *response, int columns);

/* The texts of a value array of rowCount x columns, which it releases (free). */
std::vector<std::vector<std::string>> takeValues(char **values, int rowCount, int columns);

/* An answer of `columns` with `rows` in the order given, its trailer saying `outcome`. */
std::string answerOf(const std::vector<const char *> &columns,
                     const std::vector<std::vector<std::string>> &rows,
                     const hx::Status &outcome = hx::Status());

/* Keeps what a query hands on; `onRow` runs before each row is kept. */
class CollectingSink : public hub::RowSink
{
public:
    explicit CollectingSink(std::size_t columns) : columns_(columns) {}

    hx::Status begin(const hub::RowsHint &hint) override
    {
        hint_ = hint;
        return hx::Status();
    }
    hx::Status row(const std::string_view *values) override
    {
        if (onRow)
            onRow(rows.size());
        rows.emplace_back(values, values + columns_);
        return hx::Status();
    }
    bool rowsKnown() const { return hint_.rows != hub::RowsHint::kUnknown; }

    std::vector<std::vector<std::string>> rows;
    std::function<void(std::size_t seen)> onRow;

private:
    std::size_t columns_;
    hub::RowsHint hint_;
};

} // namespace hubtest

#endif
