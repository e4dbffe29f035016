/*
 * hxhub: makes and keeps a hub file.
 *
 *   hxhub create HUB                 make HUB with its tables (or add the missing ones)
 *   hxhub import HUB CSVFILE         add managed systems from CSV ("-" reads standard input)
 *   hxhub authorize HUB USER...      let users use the hub
 *   hxhub authorize HUB --me         let the effective user use the hub
 *
 * Exit status: 0 done, 1 the operation failed, 2 the command line is wrong.
 */
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/core/hublocation.h"
#include "platform/hub/core/hubuser.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const char kUsage[] =
    "Usage: hxhub create HUB\n"
    "       hxhub import HUB CSVFILE\n"
    "       hxhub authorize HUB USER... | --me\n"
    "       hxhub --help\n"
    "\n"
    "Makes and keeps a hub file for hxcli.\n"
    "  create     makes the hub file HUB with its tables INODESTS, VRXDPLY and AUTHUSERS\n"
    "             (an existing hub keeps its data and gains any table it lacks)\n"
    "  import     adds the managed systems of CSVFILE (RFC 4180; '-' for standard input) to\n"
    "             INODESTS in one transaction; the header row names the columns, from NODE,\n"
    "             AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE, THRUNODE and HOSTADDR\n"
    "  authorize  lists operating-system users in AUTHUSERS; --me stands for the user\n"
    "             running hxhub\n";

int usageError(const char *what)
{
    std::fprintf(stderr, "hxhub: %s\n%s", what, kUsage);
    return 2;
}

int failure(const std::string &error)
{
    std::fprintf(stderr, "hxhub: %s\n", error.c_str());
    return 1;
}

int create(const std::string &hub)
{
    if (hx::Status status = hub::createHub(hub); !status.ok())
        return failure(status.message());
    std::printf("hub %s is ready\n", hub::displayLocation(hub).c_str());
    return 0;
}

int import(const std::string &hub, const std::string &csvPath)
{
    bool standardInput = csvPath == "-";
    std::FILE *csv = standardInput ? stdin : std::fopen(csvPath.c_str(), "rb");
    if (!csv)
        return failure("cannot open " + csvPath + ": " + std::strerror(errno));
    std::size_t imported = 0;
    hx::Status status =
        hub::importManagedSystems(hub, csv, standardInput ? "standard input" : csvPath, &imported);
    if (!standardInput)
        std::fclose(csv);
    if (!status.ok())
        return failure(status.message());
    std::printf("imported %zu managed systems into %s\n", imported,
                hub::displayLocation(hub).c_str());
    return 0;
}

int authorize(const std::string &hub, int argc, char **argv)
{
    std::vector<std::string> users;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--me") == 0) {
            std::string me;
            if (hx::Status status = hub::effectiveUserName(me); !status.ok())
                return failure(status.message());
            users.push_back(me);
        } else if (argv[i][0] == '-') {
            return usageError((std::string("unknown option ") + argv[i]).c_str());
        } else {
            users.emplace_back(argv[i]);
        }
    }
    if (hx::Status status = hub::authorizeUsers(hub, users); !status.ok())
        return failure(status.message());
    for (const std::string &user : users)
        std::printf("%s may use %s\n", user.c_str(), hub::displayLocation(hub).c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usageError("no command given");
    std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "create") {
        if (argc != 3)
            return usageError("create takes one hub file");
        return create(argv[2]);
    }
    if (command == "import") {
        if (argc != 4)
            return usageError("import takes a hub file and a CSV file");
        return import(argv[2], argv[3]);
    }
    if (command == "authorize") {
        if (argc < 4)
            return usageError("authorize takes a hub file and at least one user or --me");
        return authorize(argv[2], argc - 3, argv + 3);
    }
    return usageError(("unknown command " + command).c_str());
}
