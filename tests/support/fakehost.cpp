// The scripted host: the host services of host/hostsvc.h, answering from the script and
// recording every call (see fakehost.h).

#include "tests/support/fakehost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "host/hostsvc.h"

namespace fakehost
{

namespace
{

// Differs from the 'x' that fills the buffer itself, so a run of filler written past the end is
// noticed.
const unsigned char kSentinelByte = 0xA5;

// A response text taken apart: its directives and its rows.
struct ParsedText {
    // The defaults stand for a text without directives: both parses succeed and there is no child
    // value.
    int parseStatus = 0;
    int childStatus = 0;
    bool hasChild = false;
    std::string childValue;
    std::vector<std::vector<std::string>> rows;
};

// std::getline gives no last piece after a closing separator, so "a|" would lose its empty second
// cell; it is added by hand. A closing newline ends a line and adds none. An empty text gives no
// pieces.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, separator))
        pieces.push_back(piece);
    if (!text.empty() && text.back() == separator && separator != '\n')
        pieces.push_back("");
    return pieces;
}

// Reads what rows(), child() and noChild() write. The offsets 7 and 13 are the lengths of the
// directive words with their space, and that space also keeps "#child " from matching
// "#childstatus ". Any other line is a row.
ParsedText readText(const char *response)
{
    ParsedText parsed;
    if (response == nullptr)
        return parsed;
    for (const std::string &line : split(response, '\n')) {
        if (line.rfind("#parse ", 0) == 0) {
            parsed.parseStatus = std::atoi(line.c_str() + 7);
        } else if (line.rfind("#childstatus ", 0) == 0) {
            parsed.childStatus = std::atoi(line.c_str() + 13);
        } else if (line.rfind("#child ", 0) == 0) {
            parsed.hasChild = true;
            parsed.childValue = line.substr(7);
        } else {
            parsed.rows.push_back(split(line, '|'));
            // An empty line is a row with one empty cell, not a row without cells.
            if (parsed.rows.back().empty())
                parsed.rows.back().push_back("");
        }
    }
    return parsed;
}

// Allocated with malloc, so whoever receives the text has to release it with free.
char *heapText(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

std::string textOrEmpty(const char *text)
{
    return text != nullptr ? text : "";
}

// What a message service was called with.
Message recordedMessage(Message::Kind kind, const char *key, char **params, const char *file,
                        int count)
{
    Message message;
    message.kind = kind;
    message.key = textOrEmpty(key);
    message.paramsNull = params == nullptr;
    for (int i = 0; params != nullptr && i < count; ++i) {
        message.params.push_back(textOrEmpty(params[i]));
        // The address is kept beside the copied text, so a test can tell which pointer was passed
        // even after its text has changed or gone. A null entry is recorded as "" with a null
        // address.
        message.paramAddresses.push_back(params[i]);
    }
    message.file = textOrEmpty(file);
    message.count = count;
    return message;
}

// A depth and not a flag, so that leaving an inner scope does not end an outer one. Each thread
// has its own count.
thread_local int hostDepth = 0;

// Marks the scope of one host service (see insideHost).
class HostScope
{
public:
    HostScope() noexcept { ++hostDepth; }
    ~HostScope() { --hostDepth; }
    HostScope(const HostScope &) = delete;
    HostScope &operator=(const HostScope &) = delete;
};

} // namespace

bool insideHost()
{
    return hostDepth > 0;
}

std::vector<std::string> State::queries() const
{
    std::vector<std::string> out;
    for (const Request &r : requests)
        out.push_back(r.query);
    return out;
}

State &state()
{
    static State theState;
    return theState;
}

void reset()
{
    // Replaces the whole state, script and records alike. Response texts handed out by
    // issueSoapRequest live in that state, so pointers to them must not be used after this.
    state() = State();
}

// Answers are used up in the order they were added, one for each request.
void answer(const std::string &response, int status)
{
    Answer a;
    a.response = response;
    a.status = status;
    state().answers.push_back(a);
}

std::string rows(const std::vector<std::vector<std::string>> &values, int parseStatus)
{
    std::string text;
    if (parseStatus != 0)
        text += "#parse " + std::to_string(parseStatus) + "\n";
    for (const std::vector<std::string> &row : values) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            // A "|" or newline inside a cell would be read back as a separator and shift the
            // cells. So {{"a", "b"}, {"c"}} with status 3 becomes "#parse 3", "a|b" and "c", each
            // on its own line.
            EXPECT_EQ(row[k].find_first_of("|\n"), std::string::npos) << row[k];
            text += (k > 0 ? "|" : "") + row[k];
        }
        text += "\n";
    }
    return text;
}

// `more` is appended as it is, so the result of rows() can follow and one response can serve both
// parse services.
std::string child(const std::string &value, int childStatus, const std::string &more)
{
    std::string text = "#child " + value + "\n";
    if (childStatus != 0)
        text += "#childstatus " + std::to_string(childStatus) + "\n";
    return text + more;
}

// Without a "#child " line the child parse delivers a null pointer, whatever the status.
std::string noChild(int childStatus, const std::string &more)
{
    return "#childstatus " + std::to_string(childStatus) + "\n" + more;
}

// The sentinel lies directly behind the HX_MSGBUF_SIZE usable bytes. data_ is set from block_, so
// block_ has to be declared first.
MessageBuffer::MessageBuffer()
    : block_(static_cast<char *>(std::malloc(HX_MSGBUF_SIZE + kSentinelSize))), data_(block_)
{
    // The buffer starts as an empty string followed by non-zero bytes, so code that counts on a
    // zeroed buffer shows up.
    std::memset(block_, 'x', HX_MSGBUF_SIZE);
    block_[0] = '\0';
    std::memset(block_ + HX_MSGBUF_SIZE, kSentinelByte, kSentinelSize);
}

MessageBuffer::~MessageBuffer()
{
    // Frees block_ and not data_, so the right memory is released even when data_ has been
    // changed.
    std::free(block_);
}

bool MessageBuffer::sentinelIntact() const
{
    for (std::size_t i = 0; i < kSentinelSize; ++i) {
        if (static_cast<unsigned char>(block_[HX_MSGBUF_SIZE + i]) != kSentinelByte)
            return false;
    }
    return data_ == block_; // the module never replaces the pointer
}

// Runs `body` in a forked child and tells whether it ended normally without a failure. Failures
// recorded in the child do not reach the parent's test result, so the caller has to check the
// returned value.
bool runIsolated(const std::function<void()> &body)
{
    // Output still buffered at the fork would be copied into the child and written twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        int code = 0;
        try {
            body();
            // The child inherits the test's state, so a failure recorded before the fork also
            // gives 1 here.
            code = testing::Test::HasFailure() ? 1 : 0;
        } catch (...) {
            ADD_FAILURE() << "exception escaped the isolated case";
            code = 2;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(code); // exit, not _exit: the leak checker runs at exit
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    // A child ended by a signal, such as a crash or an abort, fails the first condition and counts
    // as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace fakehost

using fakehost::state;

extern "C" {

int issueSoapRequest(void *requestHandle, const char *query, int flags, char **response,
                     void *requestContext)
{
    fakehost::HostScope inHost;
    fakehost::Request request;
    request.query = fakehost::textOrEmpty(query);
    request.flags = flags;
    request.handle = requestHandle;
    request.context = requestContext;
    fakehost::State &s = state();
    // A request beyond the script is still recorded, and gets kUnscriptedStatus instead of a
    // made-up answer. As with a scripted failure, *response is left untouched.
    if (s.answers.empty()) {
        request.status = fakehost::kUnscriptedStatus;
        s.requests.push_back(request);
        return request.status;
    }
    fakehost::Answer next = s.answers.front();
    s.answers.pop_front();
    request.status = next.status;
    s.requests.push_back(request);
    if (next.status == 0) {
        // The caller gets a pointer into the string kept in the state, not a copy to free. It
        // holds only while that element stays in place.
        s.responses.push_back(next.response);
        *response = &s.responses.back()[0];
    }
    return next.status;
}

// Delivers one flat array, row after row: cell k of row r is at r * columns + k. The array and
// each text in it are separate malloc blocks. A scripted error status does not hold the rows back,
// so status and rows can be set independently.
int parseSoapResponseIntoArray(const char *response, int *rowCount, int columns, char ***values)
{
    fakehost::HostScope inHost;
    fakehost::ParsedText parsed = fakehost::readText(response);
    fakehost::Parse record;
    record.response = fakehost::textOrEmpty(response);
    record.columns = columns;
    record.status = parsed.parseStatus;
    record.rows = static_cast<int>(parsed.rows.size());
    state().parses.push_back(record);

    *rowCount = record.rows;
    // *rowCount is already set here, so with no columns the caller may see a row count beside a
    // null array.
    if (parsed.rows.empty() || columns <= 0) {
        *values = nullptr;
        return parsed.parseStatus;
    }
    char **array = static_cast<char **>(
        std::malloc(sizeof(char *) * parsed.rows.size() * static_cast<std::size_t>(columns)));
    std::size_t n = 0;
    fakehost::Parse &recorded = state().parses.back();
    for (const std::vector<std::string> &row : parsed.rows) {
        for (int k = 0; k < columns; ++k) {
            const auto column = static_cast<std::size_t>(k);
            // Each row is fitted to `columns`: with two, "a" becomes "a" and "", and "a|b|c" loses
            // its "c".
            array[n] = fakehost::heapText(column < row.size() ? row[column] : "");
            recorded.texts.push_back(array[n++]);
        }
    }
    recorded.values = array;
    *values = array;
    return parsed.parseStatus;
}

// The element and child names are recorded but not looked up; the script alone decides what is
// delivered. The caller gets a heap copy of the value, or null.
int parseChildValueFromSoapResponse(const char *element, const char *child, const char *response,
                                    char **value)
{
    fakehost::HostScope inHost;
    fakehost::ParsedText parsed = fakehost::readText(response);
    fakehost::ChildParse record;
    record.element = fakehost::textOrEmpty(element);
    record.child = fakehost::textOrEmpty(child);
    record.response = fakehost::textOrEmpty(response);
    record.status = parsed.childStatus;
    record.delivered = parsed.hasChild;
    state().childParses.push_back(record);
    *value = parsed.hasChild ? fakehost::heapText(parsed.childValue) : nullptr;
    return parsed.childStatus;
}

int outputResourceData(char ***headings, int columns, int a, int b, const char *resourceFile,
                       char ***values, int c, int rows)
{
    fakehost::HostScope inHost;
    fakehost::Table table;
    table.columns = columns;
    table.a = a;
    table.b = b;
    table.c = c;
    table.resourceFile = fakehost::textOrEmpty(resourceFile);
    table.rowCount = rows;
    for (int k = 0; k < columns; ++k)
        table.headings.push_back(fakehost::textOrEmpty((*headings)[k]));
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> row;
        for (int k = 0; k < columns; ++k) {
            // Read with the layout that parseSoapResponseIntoArray writes. The pointer is kept
            // next to the text, so a test can tell a cell passed through from one replaced.
            row.push_back(fakehost::textOrEmpty((*values)[r * columns + k]));
            table.cells.push_back((*values)[r * columns + k]);
        }
        table.rows.push_back(row);
    }
    // Notes the entries of the last parsed array as they stand at this moment, to compare with the
    // texts first delivered. The array is read here, so neither it nor its texts may have been
    // freed before the table is output.
    if (!state().parses.empty() && state().parses.back().values != nullptr) {
        const fakehost::Parse &last = state().parses.back();
        table.answer = last.values;
        for (std::size_t k = 0; k < last.texts.size(); ++k) {
            table.answerEntries.push_back(last.values[k]);
            table.answerTexts.push_back(fakehost::textOrEmpty(last.values[k]));
        }
    }
    state().tables.push_back(table);
    return state().outputStatus;
}

int vOutputResourceData(char ***values, void *opaque, int a, int b, char ***separators, int c)
{
    fakehost::HostScope inHost;
    fakehost::Output output;
    // The first value and the first separator are read without a null check on their arrays, so
    // both must be given.
    output.text = fakehost::textOrEmpty((*values)[0]);
    output.opaque = opaque;
    output.a = a;
    output.b = b;
    output.c = c;
    output.separator = fakehost::textOrEmpty((*separators)[0]);
    state().outputs.push_back(output);
    return 0;
}

int displayMsg(const char *key, char **params, const char *file, int a, int count, int flag)
{
    fakehost::HostScope inHost;
    fakehost::Message message =
        fakehost::recordedMessage(fakehost::Message::kDisplayMsg, key, params, file, count);
    message.a = a;
    message.flag = flag;
    state().messages.push_back(message);
    return 0;
}

int displayCliXmlMsg(const char *key, char **params, const char *file, int count)
{
    fakehost::HostScope inHost;
    state().messages.push_back(
        fakehost::recordedMessage(fakehost::Message::kCliXmlMsg, key, params, file, count));
    return 0;
}

bool getUserAuthorization(void)
{
    fakehost::HostScope inHost;
    ++state().authorizationCalls;
    return state().authorized;
}

char *getTwoDigitType(const char *affinity)
{
    fakehost::HostScope inHost;
    std::string key = fakehost::textOrEmpty(affinity);
    state().twoDigitTypeCalls.push_back(key);
    auto found = state().twoDigitTypes.find(key);
    if (found == state().twoDigitTypes.end())
        return nullptr;
    // Allocated with new[] and so to be released with delete[], unlike the malloc blocks of the
    // parse services. An affinity not in the script gives null, but the call is recorded first.
    char *code = new char[found->second.size() + 1];
    std::memcpy(code, found->second.c_str(), found->second.size() + 1);
    return code;
}

} // extern "C"
