/* What the hub service's tests share: a hub of their own, raw HTTP over a Unix socket, and
 * servers scripted by the test (one that never answers, one that cuts its answer). */
#ifndef TESTS_HUBSERVICE_HUBSERVICE_SUPPORT_H
#define TESTS_HUBSERVICE_HUBSERVICE_SUPPORT_H

#include "tests/support/files.h"
#include "tests/support/hubdaemon.h"
#include "tests/support/hubfiles.h"
#include "tests/support/process.h"
#include "tests/support/scratchdir.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace hubservice
{

/* The 014E message the module ends with when the hub cannot be reached. */
extern const char k014E[];
/* The 099E message of a failed request. */
extern const char k099E[];

/* A hub of `systems` generated systems (NODE "nodeNNNNNNN", product WV), authorised for
 * `users` (the test's own by default). */
void makeGeneratedHub(const std::string &path, long systems,
                      const std::vector<std::string> &users = {hxtest::currentUser()});

/* hxcli --hub LOCATION --output csv listsystems, with `env`. */
hxtest::Result listOn(const std::string &location, const hxtest::Environment &env = {});

/* The body of an HTTP answer: what follows its head; "" when the head did not end. */
std::string bodyOf(const std::string &answer);

/* Sends `bytes` on a new connection to the Unix socket `path` and reads until the server
 * closes it or `bound` passes: what it answered. `pauseAfter` > 0: sends that many bytes,
 * then the rest only after the answer began (never, for a slow sender that stops). */
std::string rawExchange(const std::string &path, const std::string &bytes,
                        std::chrono::milliseconds bound = std::chrono::seconds(30));

/* A Unix socket served by a thread of the test: each connection gets the next of
 * `responses` for each request it sends (read up to its head's end and its Content-Length),
 * as bytes, then the connection is closed once responses run out. With no responses, it
 * listens and never accepts. Stopped when destroyed. */
class ScriptedServer
{
public:
    ScriptedServer(const std::string &path, std::vector<std::string> responses);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

private:
    void serve();

    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::vector<std::string> responses_;
    std::thread thread_;
};

/* A 200 answer in the service's form: `body` chunked, then the trailer with `status`
 * (none: no trailer at all, the answer cut there). */
std::string chunkedAnswer(const std::string &body, const char *status);

} // namespace hubservice

#endif
