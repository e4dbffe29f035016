/*
 * Gives the end-to-end tests their expected CSV text, a copied installation of hxcli and a way to
 * run hxcli against one hub file over each transport. HubAccess settles the location and
 * environment once, in its constructor, starting a daemon if the transport needs one; its hxcli
 * method then adds both to each run. TLS daemons and their clients draw on one shared set of
 * certificates, so they match.
 */
#include "tests/e2e/e2e_support.h"

#include <filesystem>

namespace e2e
{

std::string csv(const std::vector<std::vector<std::string>> &rows)
{
    // The first row alone decides the heading: five fields bring in the affinity column, and no
    // rows at all give the four-column heading.
    const bool detail = !rows.empty() && rows[0].size() == 5;
    std::string text = detail ? "Managed System Name,Product,Version,Online,Standard Affinity\n"
                              : "Managed System Name,Product,Version,Online\n";
    for (const auto &row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string &v = row[i];
            if (i > 0)
                text += ',';
            // Only a field with a comma, quote or line break is quoted, its own quotes doubled:
            // a"b becomes "a""b".
            if (v.find_first_of(",\"\r\n") == std::string::npos) {
                text += v;
                continue;
            }
            text += '"';
            for (char c : v)
                text += c == '"' ? std::string("\"\"") : std::string(1, c);
            text += '"';
        }
        text += "\n";
    }
    return text;
}

std::string installCopy(const hxtest::ScratchDir &dir, const char *module)
{
    namespace fs = std::filesystem;
    // Two steps up from the program: T/bin/hxcli gives T, whose lib directory holds the libraries.
    const fs::path built = fs::path(hxtest::hxcliPath()).parent_path().parent_path();
    const std::string libraries = dir.path() + "/lib/hxcli";
    fs::create_directories(dir.path() + "/bin");
    fs::create_directories(libraries);
    fs::copy_file(hxtest::hxcliPath(), dir.path() + "/bin/hxcli");
    // The built command module is left out, so its name is free for `module`; with a null `module`
    // the copy has none.
    for (const auto &entry : fs::directory_iterator(built / "lib"))
        if (entry.is_regular_file() && entry.path().filename() != "libvrxcli.so")
            fs::create_symlink(entry.path(), libraries + "/" + entry.path().filename().string());
    if (module != nullptr)
        fs::copy_file(module, libraries + "/libvrxcli.so");
    return dir.path() + "/bin/hxcli";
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

// An embedded hub is the file itself, so daemon_ stays null and env_ empty.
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

hxtest::Result HubAccess::hxcli(const std::vector<std::string> &args,
                                const hxtest::Environment &env) const
{
    std::vector<std::string> all = {"--hub", location_};
    all.insert(all.end(), args.begin(), args.end());
    hxtest::Environment combined = env_;
    // A variable given by the caller replaces the hub's own of the same name.
    for (const auto &[name, value] : env)
        combined[name] = value;
    return hxtest::hxcli(all, combined);
}

} // namespace e2e
