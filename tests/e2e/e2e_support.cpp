#include "tests/e2e/e2e_support.h"

namespace e2e
{

std::string csv(const std::vector<std::vector<std::string>> &rows)
{
    const bool detail = !rows.empty() && rows[0].size() == 5;
    std::string text = detail ? "Managed System Name,Product,Version,Online,Standard Affinity\r\n"
                              : "Managed System Name,Product,Version,Online\r\n";
    for (const auto &row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string &v = row[i];
            if (i > 0)
                text += ',';
            if (v.find_first_of(",\"\r\n") == std::string::npos) {
                text += v;
                continue;
            }
            text += '"';
            for (char c : v)
                text += c == '"' ? std::string("\"\"") : std::string(1, c);
            text += '"';
        }
        text += "\r\n";
    }
    return text;
}

std::ostream &operator<<(std::ostream &out, Transport transport)
{
    switch (transport) {
    case Transport::kEmbedded: return out << "Embedded";
    case Transport::kUnixSocket: return out << "UnixSocket";
    case Transport::kTls: return out << "Tls";
    }
    return out;
}

const hxtest::Certificates &sharedCertificates()
{
    static const hxtest::Certificates certificates;
    return certificates;
}

HubAccess::HubAccess(Transport transport, const std::string &path)
{
    if (transport == Transport::kEmbedded) {
        location_ = path;
        return;
    }
    hxtest::HubDaemon::Options options(path);
    options.unixSocket = transport == Transport::kUnixSocket;
    if (transport == Transport::kTls) {
        options.tls = &sharedCertificates();
        env_ = sharedCertificates().environment();
    }
    daemon_ = std::make_unique<hxtest::HubDaemon>(options);
    location_ = transport == Transport::kTls ? daemon_->tlsLocation() : daemon_->unixLocation();
}

hxtest::Result HubAccess::hxcli(const std::vector<std::string> &args) const
{
    std::vector<std::string> all = {"--hub", location_};
    all.insert(all.end(), args.begin(), args.end());
    return hxtest::hxcli(all, env_);
}

} // namespace e2e
