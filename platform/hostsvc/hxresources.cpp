/*
 * Reads message catalogues by file name and remembers how each attempt ended. loadCatalogue checks
 * the name, looks it up in a map shared by the process, and on a miss parses the file under
 * resourceDirectory and stores the outcome. The map's key is the file name alone, so after a
 * change of the session's resourceDir the old entries still answer until forgetCatalogues runs.
 */
#include "platform/hostsvc/hxresources.h"

#include "platform/hostsvc/hxsession.h"

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

namespace hx
{

namespace
{

struct Loaded {
    std::unique_ptr<Catalogue> catalogue; /* null when loading failed */
    Status status;                        /* why it failed */
};

std::unordered_map<std::string, Loaded> &loadedCatalogues()
{
    static std::unordered_map<std::string, Loaded> theCatalogues;
    return theCatalogues;
}

/* The directory part of the file that holds this library. */
std::string libraryDirectory()
{
    Dl_info info;
    // dladdr finds the loaded object that contains an address, so a function of this library leads
    // to the library's own path.
    if (dladdr(reinterpret_cast<void *>(&resourceDirectory), &info) == 0 ||
        info.dli_fname == nullptr)
        return ".";
    const char *slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr)
        return ".";
    return std::string(info.dli_fname, static_cast<std::size_t>(slash - info.dli_fname));
}

bool isPlainFileName(const char *name)
{
    // Keeps the joined path directly inside the resource directory: "../a" fails on its first
    // character, "a/b" on its slash.
    return name != nullptr && name[0] != '\0' && name[0] != '.' &&
           std::strchr(name, '/') == nullptr;
}

} // namespace

std::string resourceDirectory()
{
    const std::string &configured = session().resourceDir;
    if (!configured.empty())
        return configured;
    /* This library lies in lib/hxcli/ of its installation. */
    return libraryDirectory() + "/../../share/hxcli/resources";
}

Status loadCatalogue(const char *fileName, const Catalogue *&catalogue)
{
    catalogue = nullptr;
    if (!isPlainFileName(fileName))
        return Status::failure(std::string("not a resource file name: '") +
                               (fileName ? fileName : "(null)") + "'");
    auto &loaded = loadedCatalogues();
    auto it = loaded.find(fileName);
    if (it == loaded.end()) {
        Loaded entry;
        entry.catalogue = std::make_unique<Catalogue>();
        entry.status = entry.catalogue->load(resourceDirectory() + "/" + fileName);
        if (!entry.status.ok())
            entry.catalogue.reset();
        it = loaded.emplace(fileName, std::move(entry)).first;
    }
    catalogue = it->second.catalogue.get();
    return it->second.status;
}

void forgetCatalogues()
{
    // Destroys the catalogues too, so pointers that loadCatalogue gave out must not be used
    // afterwards.
    loadedCatalogues().clear();
}

} // namespace hx
