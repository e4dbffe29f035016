/*
 * The client of a hub served by several servers: `--hub unix:/a.sock,https://h2:8443` names
 * them in the order they are tried. A text is such a list only when every element, split at
 * its commas, is a served location (isServedLocation), so that a hub file whose name holds a
 * comma and libpq's multi-host URIs (postgresql://h1,h2/db) keep their meaning.
 *
 * Each server has a client of its own, made on first use. A request goes to the servers in
 * turn and moves on when one cannot be connected to or answers 503 before any byte of an
 * answer (Client::unanswered); never once an answer has begun, so a cut answer stays a
 * failed request. Once a server answered, the later requests go to it first. When no server
 * answers, the status is kUnreachable, told once in one line on standard error that names
 * each server tried and why it was not reached.
 */
#ifndef PLATFORM_HUB_CLIENT_HUBFLEETCLIENT_H
#define PLATFORM_HUB_CLIENT_HUBFLEETCLIENT_H

#include "platform/hub/client/hubclient.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hub
{

/* The elements of `location` when it is a list of served locations (two or more, every one
 * served); empty otherwise. */
std::vector<std::string> servedLocationList(std::string_view location);

class FleetClient : public Client
{
public:
    using MakeMember = std::function<std::unique_ptr<Client>(const std::string &)>;

    /* `makeMember` makes the client of one server; it is called on that server's first use. */
    FleetClient(std::string location, std::vector<std::string> servers, MakeMember makeMember);

    const std::string &location() const override { return location_; }
    const std::string &servedBy() const override { return servedBy_; }
    hx::Status check() override;
    hx::Status query(std::string_view queryText, ByteBuffer &answer) override;
    hx::Status streamQuery(std::string_view queryText, AnswerChunks &chunks) override;
    /* As each server's: kNotAuthorized only on a server's refusal; ok when none can tell. */
    hx::Status authorizeUser() override;

private:
    /* Runs `call` on the servers in turn, the last that answered first, until one answers. */
    /* The server asked at `turn` of a request (0 first). */
    std::size_t serverInTurn(std::size_t turn) const;
    /* The client of server `index`, made on first use. */
    Client &member(std::size_t index);
    hx::Status tryServers(const std::function<hx::Status(Client &)> &call);
    hx::Status allUnreachable(const std::vector<std::pair<std::size_t, hx::Status>> &failures);

    std::string location_;
    std::vector<std::string> servers_;
    std::vector<std::unique_ptr<Client>> members_;
    MakeMember makeMember_;
    std::size_t preferred_ = 0;
    std::string servedBy_; /* the server that answered last; empty before */
    bool toldUnreachable_ = false;
    bool checking_ = false; /* in check(): no server reached is returned, not told */
};

} // namespace hub

#endif
