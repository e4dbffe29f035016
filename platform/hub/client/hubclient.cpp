#include "platform/hub/client/hubclient.h"
#include "platform/hub/core/hublocation.h"

#include "platform/hub/client/hubembeddedclient.h"
#include "platform/hub/client/hubfleetclient.h"
#include "platform/hub/client/hubnetentry.h"
#include "platform/hub/storage/hubengines.h"

#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace hub
{

namespace
{

/* A client whose every call fails with one status: for a location no client can serve. */
class RefusingClient : public Client
{
public:
    RefusingClient(std::string location, hx::Status status)
        : location_(std::move(location)), status_(std::move(status))
    {
    }
    const std::string &location() const override { return location_; }
    hx::Status check() override { return status_; }
    hx::Status query(std::string_view, ByteBuffer &answer) override
    {
        answer.clear();
        return status_;
    }
    hx::Status streamQuery(std::string_view, AnswerChunks &) override { return status_; }
    hx::Status authorizeUser() override { return status_; }

private:
    std::string location_;
    hx::Status status_;
};

/* libhxhubnet.so beside the object this code is in, else in its ../lib: where the build and
 * an installation put it. The path is made here rather than left to the loader's search,
 * which a sanitizer's dlopen would run from its own library's run path. */
std::string netLibraryPath(std::string &tried)
{
    Dl_info self;
    std::string dir = ".";
    if (dladdr(reinterpret_cast<void *>(&netLibraryPath), &self) != 0 &&
        self.dli_fname != nullptr) {
        const std::string path = self.dli_fname;
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            dir = path.substr(0, slash);
    }
    for (const std::string &candidate :
         {dir + "/" HUB_NET_LIBRARY, dir + "/../lib/" HUB_NET_LIBRARY}) {
        tried += (tried.empty() ? "" : ", ") + candidate;
        if (access(candidate.c_str(), F_OK) == 0)
            return candidate;
    }
    return std::string();
}

/* The network client's entries, libhxhubnet.so loaded on the first call and kept loaded (its
 * clients' code lives there); null with the loader's reason when it cannot be loaded. */
struct NetEntries {
    HubNetMakeClient *client = nullptr;
    HubNetMakeMemberClient *member = nullptr;
};

const NetEntries *netClientEntries(std::string &why)
{
    static std::once_flag once;
    static NetEntries entries;
    static std::string failure;
    std::call_once(once, [] {
        std::string tried;
        const std::string path = netLibraryPath(tried);
        if (path.empty()) {
            failure = HUB_NET_LIBRARY " is in none of " + tried;
            return;
        }
        void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char *error = dlerror();
            failure = error != nullptr ? error : "no reason given";
            return;
        }
        entries.client = reinterpret_cast<HubNetMakeClient *>(dlsym(library, HUB_NET_ENTRY));
        entries.member =
            reinterpret_cast<HubNetMakeMemberClient *>(dlsym(library, HUB_NET_MEMBER_ENTRY));
        if (entries.client == nullptr || entries.member == nullptr)
            failure = HUB_NET_LIBRARY " has no entry " HUB_NET_ENTRY " or " HUB_NET_MEMBER_ENTRY;
    });
    why = failure;
    return failure.empty() ? &entries : nullptr;
}

/* The network client of the served `location`; `member`: one server of a list. */
std::unique_ptr<Client> makeNetClient(const std::string &location, const ClientSettings &settings,
                                      bool member)
{
    std::string why;
    const NetEntries *entries = netClientEntries(why);
    if (entries == nullptr)
        return std::make_unique<RefusingClient>(
            location, hx::Status(kUnreachable, "the hub " + displayLocation(location) +
                                                   " cannot be reached: the network client "
                                                   "cannot be loaded: " +
                                                   why));
    Client *client = member ? entries->member(location.c_str(), &settings)
                            : entries->client(location.c_str(), &settings);
    if (client == nullptr)
        throw std::bad_alloc();
    return std::unique_ptr<Client>(client);
}

} // namespace

bool isServedLocation(std::string_view location)
{
    return location.compare(0, 5, "unix:") == 0 || locationScheme(location) == "https";
}

std::unique_ptr<Client> makeClient(const std::string &location, const ClientSettings &settings)
{
    std::vector<std::string> servers = servedLocationList(location);
    if (!servers.empty())
        return std::make_unique<FleetClient>(location, std::move(servers),
                                             [settings](const std::string &server) {
                                                 return makeNetClient(server, settings, true);
                                             });
    if (!isServedLocation(location))
        return std::make_unique<EmbeddedClient>(location);
    return makeNetClient(location, settings, false);
}

std::unique_ptr<Client> makeClient(const std::string &location)
{
    return makeClient(location, clientSettings());
}

} // namespace hub
