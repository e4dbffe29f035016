/*
 * Spreads the requests of one client over several servers, each with a member client made when its
 * turn first comes. tryServers() runs a call on one member after another until one answers, be it
 * with success or failure, and remembers that server in preferred_ and servedBy_. What decides is
 * the member's unanswered() right after the call, not the status code alone. When the servers run
 * out, allUnreachable() joins their reasons into one status.
 */
#include "platform/hub/client/hubfleetclient.h"

#include "platform/hub/core/hublocation.h"

#include <cerrno>
#include <cstdio>

namespace hub
{

std::vector<std::string> servedLocationList(std::string_view location)
{
    std::vector<std::string> servers;
    if (location.find(',') == std::string_view::npos)
        return servers;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = location.find(',', start);
        const std::string_view element = location.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!isServedLocation(element))
            return {};
        servers.emplace_back(element);
        if (comma == std::string_view::npos)
            return servers;
        start = comma + 1;
    }
}

FleetClient::FleetClient(std::string location, std::vector<std::string> servers,
                         MakeMember makeMember)
    : location_(std::move(location)), servers_(std::move(servers)), members_(servers_.size()),
      makeMember_(std::move(makeMember))
{
}

// With preferred_ 2 among four servers, turns 0 to 3 give servers 2, 0, 1, 3: each is asked once.
std::size_t FleetClient::serverInTurn(std::size_t turn) const
{
    /* The preferred server first, then the others in their order. */
    return turn == 0 ? preferred_ : (turn <= preferred_ ? turn - 1 : turn);
}

Client &FleetClient::member(std::size_t index)
{
    if (!members_[index])
        members_[index] = makeMember_(servers_[index]);
    return *members_[index];
}

hx::Status FleetClient::tryServers(const std::function<hx::Status(Client &)> &call)
{
    std::vector<std::pair<std::size_t, hx::Status>> failures;
    for (std::size_t turn = 0; turn < servers_.size(); ++turn) {
        const std::size_t index = serverInTurn(turn);
        Client &member = this->member(index);
        hx::Status status = call(member);
        // A failure that is an answer, such as a bad query, ends the search too. preferred_
        // changes just before the return, since changing it while the loop goes on would upset the
        // order serverInTurn() gives.
        if (status.ok() || !member.unanswered()) {
            preferred_ = index;
            servedBy_ = servers_[index];
            return status;
        }
        failures.emplace_back(index, std::move(status));
    }
    return allUnreachable(failures);
}

hx::Status
FleetClient::allUnreachable(const std::vector<std::pair<std::size_t, hx::Status>> &failures)
{
    static const std::string kReached = " cannot be reached: ";
    std::string line;
    for (const auto &[index, status] : failures) {
        const std::string &message = status.message();
        // A member's message may already say which hub cannot be reached; the part up to and
        // including these words is cut, as the server is named anew here. A message without them,
        // as from a member's check(), is kept whole.
        const std::size_t at = message.find(kReached);
        const std::string why =
            at == std::string::npos ? message : message.substr(at + kReached.size());
        line += (line.empty() ? "" : "; ") + displayLocation(servers_[index]) + ": " + why;
    }
    line = "no server of the hub can be reached: " + line;
    // A failure during check() does not use up the one line, so a later request can still print
    // it.
    if (!toldUnreachable_ && !checking_) {
        toldUnreachable_ = true;
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
    }
    return hx::Status(kUnreachable, line);
}

hx::Status FleetClient::check()
{
    /* The caller tells check()'s failure itself. */
    checking_ = true;
    hx::Status status = tryServers([](Client &member) { return member.check(); });
    checking_ = false;
    return status;
}

hx::Status FleetClient::query(std::string_view queryText, ByteBuffer &answer)
{
    answer.clear();
    hx::Status status = tryServers([&](Client &member) { return member.query(queryText, answer); });
    if (!status.ok())
        answer.clear();
    return status;
}

hx::Status FleetClient::streamQuery(std::string_view queryText, AnswerChunks &chunks)
{
    /* A server passed over handed nothing to `chunks`: it gave no answer. */
    return tryServers([&](Client &member) { return member.streamQuery(queryText, chunks); });
}

hx::Status FleetClient::authorizeUser()
{
    /* A server that cannot tell says ok (the first request reports why): the next is asked. */
    for (std::size_t turn = 0; turn < servers_.size(); ++turn) {
        const std::size_t index = serverInTurn(turn);
        Client &member = this->member(index);
        hx::Status status = member.authorizeUser();
        // The status cannot tell an unanswered check from a passed one, as both may be ok, so
        // unanswered() is asked instead of going through tryServers().
        if (!member.unanswered()) {
            preferred_ = index;
            servedBy_ = servers_[index];
            return status.code() == kNotAuthorized ? status : hx::Status();
        }
    }
    return hx::Status();
}

} // namespace hub
