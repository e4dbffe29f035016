#include "platform/hostsvc/hxsession.h"

#include "platform/hostsvc/hxallocator.h"
#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/client/hubclient.h"

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <utility>

namespace hx
{

// Defined here because destroying the members needs the full types of the client and the cells,
// which the header only declares.
Session::Session() = default;
Session::~Session() = default;

hub::Client &Session::hubClient()
{
    if (!hubClient_ || hubClient_->location() != hubPath) {
        hubClient_.reset(); /* the connection to the hub before goes first */
        hubClient_ =
            clientSettings ? hub::makeClient(hubPath, *clientSettings) : hub::makeClient(hubPath);
    }
    return *hubClient_;
}

const char *Session::keepResponse(hub::ByteBuffer answer, std::unique_ptr<hub::AnswerCells> cells)
{
    const std::size_t size = answer.size();
    answer.c_str(); /* a text for the command: NUL-terminated */
    answer.shrinkToFit();
    responses.push_back(std::move(answer));
    const char *text = responses.back().data();
    try {
        responseSizes_.emplace(text, size);
        if (cells)
            pendingCells_.emplace(text, std::move(cells));
    } catch (...) {
        responseSizes_.erase(text);
        responses.pop_back();
        throw;
    }
    return text;
}

std::unique_ptr<hub::AnswerCells> *Session::pendingCells(const char *response)
{
    const auto found = pendingCells_.find(response);
    return found != pendingCells_.end() ? &found->second : nullptr;
}

std::string_view Session::responseText(const char *response) const
{
    // Found by address, not content: "ab\0cd" handed out by the session gives 5 bytes, a copy of
    // it elsewhere gives 2.
    const auto found = responseSizes_.find(response);
    if (found != responseSizes_.end())
        return std::string_view(response, found->second);
    return std::string_view(response);
}

void Session::end()
{
    pendingCells_.clear();
    responseSizes_.clear();
    responses.clear();
    outOfMemory = false;
    authorizationRefusal.clear();
    if (hxForgetAllocationFailures)
        hxForgetAllocationFailures();
    hubClient_.reset();
}

bool Session::allocationFailed() const
{
    return hxAllocationFailed && hxAllocationFailed() != 0;
}

Session &session()
{
    static Session theSession;
    return theSession;
}

void noteOutOfMemory(const char *what) noexcept
{
    Session &current = session();
    if (current.outOfMemory)
        return;
    current.outOfMemory = true;
    std::fprintf(stderr, "hxcli: out of memory %s\n", what);
}

} // namespace hx
