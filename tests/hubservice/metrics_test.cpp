/* GET /metrics: the Prometheus text exposition, every line of it read by the test's own
 * parser; told to any peer a listener lets in, without authorisation; the counters move with
 * the requests served and refused, and hold no user and no system; --no-metrics turns it off. */
#include "tests/hubservice/hubservice_peers.h"
#include "tests/hubservice/hubservice_support.h"

#include "platform/hub/request/hubrequest.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <cstdlib>
#include <map>
#include <set>

namespace
{

using hubservice::Connection;
using hubservice::postRequest;
using std::chrono::seconds;

const char kMetricsRequest[] = "GET /metrics HTTP/1.1\r\nHost: hub\r\n\r\n";

// Checks one name character by character: letters and "_" anywhere, digits anywhere but first, and
// ":" only when `label` is false. So "le2" passes and "2le" fails, while "a:b" passes as a metric
// name and fails as a label name. An empty name fails.
bool isName(const std::string &name, bool label)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!label && c == ':');
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

/* One sample: its name, labels (unescaped) and value. */
struct Sample {
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
};

/* The exposition read line by line; every fault is a test failure naming its line. */
struct Exposition {
    // comment() fills these two maps and sample() reads them, so the order of lines in the text
    // matters: a family must be declared before its samples.
    std::map<std::string, std::string> types, helps;
    std::vector<Sample> samples;
    // Label values of all families together, unescaped, so that a test can search them for names
    // that must not appear.
    std::set<std::string> labelValues;

    // Splits the text at line ends and hands each line to comment() or sample(). An ASSERT in
    // those two leaves only the call for that line, so one bad line does not stop the lines after
    // it from being read.
    explicit Exposition(const std::string &text)
    {
        EXPECT_TRUE(!text.empty() && text.back() == '\n') << "the exposition ends with a line end";
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            // Without a last line end, `end` is npos: substr has already taken the rest of the
            // text, and `at` moves to the size so that the loop ends.
            at = end == std::string::npos ? text.size() : end + 1;
            // An empty line goes to sample() too and fails there, for want of a name.
            if (line.rfind("# ", 0) == 0)
                comment(line);
            else
                sample(line);
        }
    }

    void comment(const std::string &line)
    {
        // The keyword starts at 2, after "# ". In "# TYPE x counter" the space is at 6, so the
        // keyword is the 4 characters "TYPE", the name "x" and the rest "counter".
        const std::size_t space = line.find(' ', 2);
        // With no second space the keyword is left empty, which the ASSERT below refuses before
        // either map is touched.
        const std::string keyword = line.substr(2, space == std::string::npos ? 0 : space - 2);
        const std::size_t nameEnd = line.find(' ', space + 1);
        const std::string name = line.substr(space + 1, nameEnd - space - 1);
        const std::string rest = nameEnd == std::string::npos ? "" : line.substr(nameEnd + 1);
        ASSERT_TRUE(keyword == "HELP" || keyword == "TYPE") << line;
        EXPECT_TRUE(isName(name, false)) << line;
        if (keyword == "TYPE") {
            EXPECT_TRUE(rest == "counter" || rest == "gauge" || rest == "histogram" ||
                        rest == "summary" || rest == "untyped")
                << line;
            EXPECT_EQ(types.count(name), 0u) << "a second TYPE: " << line;
            types[name] = rest;
        } else {
            EXPECT_FALSE(rest.empty()) << line;
            helps[name] = rest;
        }
    }

    // Walks one line with the index `i`: the name, then optional labels in braces, one space and
    // the number. For `a_total{route="/x",status="200"} 2` it stores the name a_total, two labels
    // and the value 2. A line that fails an ASSERT on the way is not added to `samples`.
    void sample(const std::string &line)
    {
        Sample s;
        std::size_t i = 0;
        while (i < line.size() && line[i] != '{' && line[i] != ' ')
            ++i;
        s.name = line.substr(0, i);
        EXPECT_TRUE(isName(s.name, false)) << line;
        if (i < line.size() && line[i] == '{') {
            ++i;
            while (i < line.size() && line[i] != '}') {
                const std::size_t eq = line.find('=', i);
                ASSERT_NE(eq, std::string::npos) << line;
                const std::string label = line.substr(i, eq - i);
                EXPECT_TRUE(isName(label, true)) << line;
                ASSERT_TRUE(eq + 1 < line.size() && line[eq + 1] == '"') << line;
                std::string value;
                // Ends on the closing quote. An escape takes two characters in one turn, so an
                // escaped quote becomes part of the value instead of ending it.
                for (i = eq + 2; i < line.size() && line[i] != '"'; ++i) {
                    if (line[i] == '\\') {
                        ASSERT_TRUE(i + 1 < line.size()) << line;
                        const char e = line[++i];
                        ASSERT_TRUE(e == '\\' || e == '"' || e == 'n') << line;
                        value += e == 'n' ? '\n' : e;
                    } else {
                        value += line[i];
                    }
                }
                ASSERT_LT(i, line.size()) << "an unended label value: " << line;
                ++i;
                s.labels[label] = value;
                labelValues.insert(value);
                if (i < line.size() && line[i] == ',')
                    ++i;
            }
            // Here `i` must stand on the closing brace; at the end of the line the label set was
            // never closed.
            ASSERT_LT(i, line.size()) << line;
            ++i;
        }
        ASSERT_TRUE(i < line.size() && line[i] == ' ') << line;
        const std::string number = line.substr(i + 1);
        char *end = nullptr;
        s.value = std::strtod(number.c_str(), &end);
        // strtod must use up the whole rest of the line, so anything after the value, such as a
        // timestamp, is a failure.
        EXPECT_TRUE(!number.empty() && *end == '\0') << "not a number: " << line;
        const std::string family = familyOf(s.name);
        EXPECT_TRUE(types.count(family) && helps.count(family))
            << "a sample before its family's HELP and TYPE: " << line;
        if (types[family] == "counter") {
            // "_total" is 6 characters long; the size check comes first so that the subtraction
            // cannot wrap, and it asks for something before the suffix.
            EXPECT_TRUE(s.name.size() > 6 && s.name.compare(s.name.size() - 6, 6, "_total") == 0)
                << line;
        }
        samples.push_back(std::move(s));
    }

    // The name under which a sample's HELP and TYPE stand. A suffix is cut only if what remains is
    // already declared a histogram: x_bucket gives x then, but a counter or gauge whose own name
    // ends in "_count" keeps it.
    std::string familyOf(const std::string &name) const
    {
        for (const char *suffix : {"_bucket", "_sum", "_count"}) {
            const std::string end(suffix);
            if (name.size() > end.size() &&
                name.compare(name.size() - end.size(), end.size(), end) == 0) {
                const std::string base = name.substr(0, name.size() - end.size());
                const auto type = types.find(base);
                if (type != types.end() && type->second == "histogram")
                    return base;
            }
        }
        return name;
    }

    /* The value of the sample `name` with exactly `labels`; -1 when there is none. */
    double value(const std::string &name, const std::map<std::string, std::string> &labels = {})
    {
        // The maps are compared whole: the order of labels in the text does not matter, but a
        // sample with one label more or fewer does not match.
        for (const Sample &s : samples)
            if (s.name == name && s.labels == labels)
                return s.value;
        return -1;
    }
};

class Metrics : public ::testing::Test
{
protected:
    // SSL_CTX_free accepts null, so this also holds when start() was never reached.
    void TearDown() override { SSL_CTX_free(stranger_); }

    // The hub file must exist before the daemon starts on it. Each test calls this itself, before
    // exchange(), because the daemon's arguments differ between tests.
    void start(std::vector<std::string> args = {})
    {
        hubservice::makeGeneratedHub(hub_, 3);
        daemon_ = std::make_unique<hxtest::HubDaemon>(
            hxtest::HubDaemon::Options(hub_, true, &certificates_, nullptr, std::move(args)));
        stranger_ = hubservice::clientContext(certificates_, certificates_.makeClient("stranger"));
    }

    /* `bytes` on a new connection: the test's user on the Unix socket, "stranger" (not
     * authorised) over TLS. */
    std::string exchange(const std::string &transport, const std::string &bytes)
    {
        const std::unique_ptr<Connection> c =
            transport == "unix"
                ? Connection::toUnix(daemon_->socketPath())
                : Connection::toTls(hubservice::portOf(daemon_->tlsLocation()), stranger_);
        EXPECT_TRUE(c->ok()) << transport << ": " << c->why();
        return c->exchange(bytes, seconds(10));
    }

    // The order of members matters: hub_ is built from dir_, and the daemon, declared after the
    // directory and the certificates it was given, is destroyed before them.
    hxtest::ScratchDir dir_;
    const std::string hub_ = dir_.file("hub.db");
    hxtest::Certificates certificates_;
    std::unique_ptr<hxtest::HubDaemon> daemon_;
    SSL_CTX *stranger_ = nullptr;
};

TEST_F(Metrics, TheExpositionIsWellFormedMovesWithTheRequestsAndNamesNoOne)
{
    start();
    // These requests set the numbers expected below: two good queries, one authorisation and one
    // bad query on the Unix socket, then one refused authorisation over TLS, five in all.
    const std::string query =
        postRequest("/v1/query", hub::buildRequest("SELECT NODE FROM Q7SRV.INODESTS"));
    const std::string badQuery = postRequest("/v1/query", hub::buildRequest("SELECT"), true);
    EXPECT_NE(exchange("unix", query + query + postRequest("/v1/authorize", "") + badQuery)
                  .find("node0000002"),
              std::string::npos);
    EXPECT_EQ(exchange("tls", postRequest("/v1/authorize", "")).compare(0, 12, "HTTP/1.1 403"), 0);

    /* The stranger, not authorised, is told the metrics over TLS. */
    const std::string answer = exchange("tls", kMetricsRequest);
    ASSERT_EQ(answer.compare(0, 15, "HTTP/1.1 200 OK"), 0) << answer;
    EXPECT_NE(answer.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << answer;
    const std::string text = hubservice::bodyOf(answer);
    Exposition e(text);
    for (const auto &[name, type] : e.types)
        EXPECT_EQ(e.helps.count(name), 1u) << name << " has TYPE but no HELP";
    for (const auto &[name, help] : e.helps)
        EXPECT_EQ(e.types.count(name), 1u) << name << " has HELP but no TYPE";

    EXPECT_EQ(e.value("hxhubd_requests_total", {{"route", "/v1/query"}, {"status", "200"}}), 2)
        << text;
    EXPECT_EQ(e.value("hxhubd_requests_total", {{"route", "/v1/query"}, {"status", "422"}}), 1)
        << text;
    EXPECT_EQ(e.value("hxhubd_requests_total", {{"route", "/v1/authorize"}, {"status", "403"}}), 1)
        << text;
    EXPECT_EQ(e.value("hxhubd_refusals_total", {{"reason", "authorisation"}}), 1) << text;
    // Expects 0, not the -1 of a missing sample: the series must be there before anything was
    // refused for this reason.
    EXPECT_EQ(e.value("hxhubd_refusals_total", {{"reason", "limit"}}), 0) << text;
    EXPECT_EQ(e.value("hxhubd_hub_errors_total", {{"kind", "bad_query"}}), 1) << text;
    EXPECT_GT(e.value("hxhubd_answer_bytes_total"), 0) << text;
    /* The connection asking is open. */
    EXPECT_GE(e.value("hxhubd_open_connections"), 1) << text;
    EXPECT_EQ(e.types["hxhubd_request_duration_seconds"], "histogram");
    double previous = 0;
    // Stays -1 if no "+Inf" bucket comes, which fails the comparison with 5 below.
    double infinite = -1;
    for (const Sample &s : e.samples)
        if (s.name == "hxhubd_request_duration_seconds_bucket") {
            ASSERT_EQ(s.labels.count("le"), 1u);
            // Buckets are compared in the order of the text, each counting all that the one before
            // it counted.
            EXPECT_GE(s.value, previous) << "buckets are cumulative: le=" << s.labels.at("le");
            previous = s.value;
            if (s.labels.at("le") == "+Inf")
                infinite = s.value;
        }
    // The five requests made before this one; the request for the metrics is not among them.
    EXPECT_EQ(infinite, 5) << text;
    EXPECT_EQ(e.value("hxhubd_request_duration_seconds_count"), infinite) << text;
    EXPECT_GE(e.value("hxhubd_request_duration_seconds_sum"), 0) << text;

    /* No user and no system. */
    EXPECT_EQ(text.find("stranger"), std::string::npos) << text;
    EXPECT_EQ(text.find("node0"), std::string::npos) << text;
    // The user is looked for in label values only, since a short user name such as "hub" is also
    // part of the metric names.
    EXPECT_EQ(e.labelValues.count(hxtest::currentUser()), 0u) << text;
    for (const std::string &value : e.labelValues)
        EXPECT_EQ(value.find(hxtest::currentUser()), std::string::npos) << value;
    EXPECT_EQ(daemon_->stop(), 0);
}

TEST_F(Metrics, NoMetricsTurnsThemOff)
{
    // The request goes over the Unix socket because the stranger would get 403 for an ordinary
    // path, not 404. It asks for the close itself, as a refusal leaves an authorised peer's
    // connection open.
    start({"--no-metrics"});
    /* Then /metrics is another path: the authorised user is told there is none. */
    const std::string answer =
        exchange("unix", "GET /metrics HTTP/1.1\r\nHost: hub\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.compare(0, 22, "HTTP/1.1 404 Not Found"), 0) << answer;
    EXPECT_EQ(answer.find("hxhubd_"), std::string::npos) << answer;
    EXPECT_EQ(daemon_->stop(), 0);
}

} // namespace
