/*
 * Fixtures of the hub's tests: hub files made from CSV text, and requests through the host
 * services.
 */
#ifndef TESTS_HUB_SUPPORT_HUBTESTSUPPORT_H
#define TESTS_HUB_SUPPORT_HUBTESTSUPPORT_H

#include "platform/base/hxstatus.h"
#include "tests/support/files.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>

#include <string>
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

} // namespace hubtest

#endif
