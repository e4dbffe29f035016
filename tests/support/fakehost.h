/*
 * A scripted host for tests of the command module.
 *
 * Linking the static library `fakehost` into a test program defines every host service of
 * host/hostsvc.h in that program; libvrxcli.so leaves them undefined and resolves them from
 * the executable, so the test executable needs ENABLE_EXPORTS ON (-rdynamic):
 *
 *   add_executable(my_test my_test.cpp)
 *   target_link_libraries(my_test PRIVATE fakehost vrxcli vrx GTest::gtest_main)
 *   set_target_properties(my_test PROPERTIES ENABLE_EXPORTS ON)
 *
 * Scripting, before the module runs (fakehost::reset() forgets everything):
 *
 *   fakehost::answer(fakehost::rows({{"srvA"}}));           // next request: status 0, 1 row
 *   fakehost::answer(fakehost::rows({}));                   // next request: no rows
 *   fakehost::answer("", 2085388366);                        // next request fails
 *   fakehost::answer(fakehost::rows({{"a", "b"}}, 3));      // the parser fails with 3
 *   fakehost::answer(fakehost::child("hostA"));              // parseChildValue... gives hostA
 *   fakehost::state().authorized = false;                   // getUserAuthorization answers
 *   fakehost::state().twoDigitTypes["AFF..."] = "WV";       // getTwoDigitType answers
 *
 * Requests take the scripted answers in order; a request beyond the script gets status
 * kUnscriptedStatus and is recorded like any other.
 *
 * The fake's response format, which its own parsers read (build it with rows() / child()):
 *   - a line "#parse N": parseSoapResponseIntoArray returns N (default 0); the rows are
 *     handed back all the same, so a failing parse with rows can be scripted too;
 *   - a line "#child TEXT": parseChildValueFromSoapResponse delivers a malloc'ed TEXT
 *     (absent: null); "#childstatus N" makes it return N (it still delivers TEXT if given);
 *   - every other line is one row, values separated by '|'. A row with fewer values than
 *     the columns asked for is padded with empty texts; extra values are dropped.
 *   Value arrays are malloc'ed (null when there are no rows), so deleteValuesArray frees
 *   them and the sanitizers catch double frees and leaks.
 *
 * Reading what was recorded: fakehost::state().requests (every query sent), .parses (with
 * the value arrays handed out), .childParses, .tables (headings, column count, constant
 * arguments, rows, where the cells stood, and what the last parse's value array held at
 * that moment), .messages
 * (displayMsg and displayCliXmlMsg), .outputs (vOutputResourceData), .authorizationCalls,
 * .twoDigitTypeCalls.
 *
 * The message buffer: fakehost::MessageBuffer holds exactly HX_MSGBUF_SIZE bytes followed
 * by a sentinel region; sentinelIntact() tells whether anything was written past the end.
 *
 * Fresh module globals: the module's lists and flags are only ever added to, so each case
 * that runs the entry runs in a child process: fakehost::runIsolated(body) forks, runs
 * body in the child (GoogleTest assertions work there and print as usual) and returns
 * true when the child ended with status 0, that is without a failed assertion, and under
 * the sanitizers without a leak. Use EXPECT_TRUE(fakehost::runIsolated(...)).
 */
#ifndef TESTS_SUPPORT_FAKEHOST_H
#define TESTS_SUPPORT_FAKEHOST_H

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace fakehost
{

/* Status of a request that the script did not foresee. */
const int kUnscriptedStatus = 424242;

/* One scripted answer of issueSoapRequest. */
struct Answer {
    std::string response;
    int status = 0;
};

struct Request {
    std::string query;
    int flags = 0;
    void *handle = nullptr;
    void *context = nullptr;
    int status = 0; /* what the fake answered */
};

struct Parse {
    std::string response;
    int columns = 0;
    int status = 0;
    int rows = 0;
    char **values = nullptr;         /* the value array handed out (null: none) */
    std::vector<const void *> texts; /* where its texts stood as handed out, row by row */
};

struct ChildParse {
    std::string element;
    std::string child;
    std::string response;
    int status = 0;
    bool delivered = false;
};

struct Table {
    std::vector<std::string> headings;
    int columns = 0;
    int a = 0, b = 0, c = 0; /* the constant arguments, in order */
    std::string resourceFile;
    int rowCount = 0;
    std::vector<std::vector<std::string>> rows;
    std::vector<const void *> cells; /* where the rows' texts stood, row by row */
    /* The value array of the last parse, as it stood when the table was printed (the caller
     * must still hold it then): the array (null: that parse handed out none), where each of
     * its rows x columns entries pointed, and their texts (an absent one as ""). */
    const void *answer = nullptr;
    std::vector<const void *> answerEntries;
    std::vector<std::string> answerTexts;
};

struct Message {
    enum Kind { kDisplayMsg, kCliXmlMsg } kind = kDisplayMsg;
    std::string key;
    std::vector<std::string> params;
    std::vector<const void *> paramAddresses; /* where the texts stood */
    bool paramsNull = false;
    std::string file;
    int a = 0; /* displayMsg's constant before the count */
    int count = 0;
    int flag = 0; /* displayMsg's last argument */
};

struct Output {
    std::string text;
    void *opaque = nullptr;
    int a = 0, b = 0, c = 0;
    std::string separator;
};

struct State {
    /* script */
    std::list<Answer> answers;
    bool authorized = true;
    std::map<std::string, std::string> twoDigitTypes; /* affinity -> product code */
    int outputStatus = 0;                             /* result of outputResourceData */

    /* records */
    std::vector<Request> requests;
    std::vector<Parse> parses;
    std::vector<ChildParse> childParses;
    std::vector<Table> tables;
    std::vector<Message> messages;
    std::vector<Output> outputs;
    int authorizationCalls = 0;
    std::vector<std::string> twoDigitTypeCalls;

    /* response texts handed out; they stay valid until reset() */
    std::list<std::string> responses;

    /* The queries sent, in order. */
    std::vector<std::string> queries() const;
};

State &state();
void reset();

/* Appends one answer to the request script. */
void answer(const std::string &response, int status = 0);

/* A response text of the given rows (values must hold neither '|' nor a line break), with
 * an optional parse status. */
std::string rows(const std::vector<std::vector<std::string>> &values, int parseStatus = 0);

/* A response text whose child value is `value`, with the child parser's status; `more` is
 * appended (rows, for instance). */
std::string child(const std::string &value, int childStatus = 0, const std::string &more = "");
/* A response text with no child value but the child parser's status. */
std::string noChild(int childStatus, const std::string &more = "");

/* The host's message buffer: HX_MSGBUF_SIZE bytes, then a sentinel region. */
class MessageBuffer
{
public:
    static const std::size_t kSentinelSize = 64;

    MessageBuffer();
    ~MessageBuffer();
    MessageBuffer(const MessageBuffer &) = delete;
    MessageBuffer &operator=(const MessageBuffer &) = delete;

    char **slot() { return &data_; }
    const char *text() const { return data_; }
    bool sentinelIntact() const;

private:
    char *block_;
    char *data_;
};

/* Runs `body` in a forked child; true when the child exited with status 0. */
bool runIsolated(const std::function<void()> &body);

/* True while one of the fake's host services runs (on this thread). A test allocator that
 * makes allocations fail leaves the fake's own alone: a real host reports the failures of
 * its services itself, while the fake's recording would only crash the test. Allocates
 * nothing. */
bool insideHost();

} // namespace fakehost

#endif /* TESTS_SUPPORT_FAKEHOST_H */
