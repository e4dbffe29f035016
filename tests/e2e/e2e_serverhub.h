/*
 * A hub of one remote server and the many systems that report through it, whose server
 * listing (`listsystems -s SRV1`) is a large answer: about 0.87 MB for 8,000 systems, more
 * than one piece of the answer as the embedded client and hxhubd hand it on. And the subnode
 * agent that may join them later, imported with hxhub as a user would.
 */
#ifndef TESTS_E2E_E2E_SERVERHUB_H
#define TESTS_E2E_E2E_SERVERHUB_H

#include <string>
#include <vector>

namespace e2e
{

using Rows = std::vector<std::vector<std::string>>;

/* The remote server every system of the hub reports through. */
inline constexpr char kServer[] = "SRV1";
inline constexpr int kServerSystems = 8000;

/* Writes the hub file `path`: the hub HUB, the remote server SRV1 and `systems` OS agents
 * sys0000:KP, ... reporting through SRV1, 80 to a host (host00 ... host99), none of them a
 * subnode agent; the test's user authorised. Failures fail the test. */
void makeServerHub(const std::string &path, int systems = kServerSystems);

/* The rows of `listsystems -s SRV1` on that hub, in the hub's order. */
Rows serverListing(int systems = kServerSystems);

/* The name of system `i` of that hub. */
std::string serverSystem(int i);

/* Imports with hxhub, into the hub file `path`, the subnode agent gx1 under SRV1 with its
 * subnodes sub1 and sub2. Failures fail the test. */
void importSubnodeAgent(const std::string &path);

/* The rows the subnode agent and its subnodes add to the server listing; they come before the
 * systems sys*. */
Rows subnodeAgentListing();

} // namespace e2e

#endif /* TESTS_E2E_E2E_SERVERHUB_H */
