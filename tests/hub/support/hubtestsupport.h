/*
 * Fixtures of the hub's tests: scratch directories, hub files made from CSV text, and
 * requests through the host services.
 */
#ifndef TESTS_HUB_SUPPORT_HUBTESTSUPPORT_H
#define TESTS_HUB_SUPPORT_HUBTESTSUPPORT_H

#include "platform/base/hxstatus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hubtest
{

/* Success for an ok status; otherwise a failure that shows its code and message. */
testing::AssertionResult ok(const hx::Status &status);

/* A fresh directory, removed with everything in it at the end of the scope. */
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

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

/* The whole content of a file ("" when it cannot be read). */
std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &content);
bool fileExists(const std::string &path);

} // namespace hubtest

#endif
