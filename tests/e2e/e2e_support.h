/*
 * Support for the end-to-end tests beyond the shared one (tests/support): the CSV listing
 * that hxcli writes for given rows, copies of hxcli's installation with another command
 * module, and a hub file reached as hxcli reaches a hub: opened itself, or served by hxhubd
 * over its Unix socket or over TLS.
 */
#ifndef TESTS_E2E_E2E_SUPPORT_H
#define TESTS_E2E_E2E_SUPPORT_H

#include "tests/support/files.h"
#include "tests/support/hubdaemon.h"
#include "tests/support/hubfiles.h"
#include "tests/support/process.h"
#include "tests/support/scratchdir.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace e2e
{

/* The CSV listing hxcli writes: the heading row for 4 or 5 columns, then the rows. */
std::string csv(const std::vector<std::vector<std::string>> &rows);

/* An installation of hxcli in `dir` (bin/hxcli, lib/hxcli/ with the built libraries), with
 * `module` (if any) as its command module. Returns the path of its hxcli. */
std::string installCopy(const hxtest::ScratchDir &dir, const char *module);

/* How hxcli reaches the hub. */
enum class Transport { kEmbedded, kUnixSocket, kTls };
const Transport kEveryTransport[] = {Transport::kEmbedded, Transport::kUnixSocket, Transport::kTls};
std::ostream &operator<<(std::ostream &out, Transport transport);

/* The hub file `path` reached over `transport`: the location hxcli is given and the
 * environment it needs. A served hub's hxhubd runs while this lives. */
class HubAccess
{
public:
    HubAccess(Transport transport, const std::string &path);

    const std::string &location() const { return location_; }
    /* hxcli --hub LOCATION ARGS..., with `env` on top of what the hub needs. */
    hxtest::Result hxcli(const std::vector<std::string> &args,
                         const hxtest::Environment &env = {}) const;

private:
    std::string location_;
    hxtest::Environment env_;
    std::unique_ptr<hxtest::HubDaemon> daemon_;
};

/* The certificates every TLS case of this program shares, made on first use. */
const hxtest::Certificates &sharedCertificates();

} // namespace e2e

#endif /* TESTS_E2E_E2E_SUPPORT_H */
