#include "platform/hxcli/hxhubprobe.h"

#include "platform/hostsvc/hxsession.h"

#include <sqlite3.h>

#include <sys/stat.h>

namespace hx {

bool probeHub(const std::string &path, std::string &error)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        error = "no such file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    /* The check opens the connection that the command's requests then use. */
    Session &current = session();
    current.hubPath = path;
    sqlite3 *db = current.hubDatabase(error);
    if (db == nullptr)
        return false;
    /* Every table and column a command relies on, named bare so a missing one is an error. */
    for (const char *check : {"SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE, "
                              "THRUNODE, HOSTADDR FROM INODESTS LIMIT 0",
                              "SELECT USERNAME FROM AUTHUSERS LIMIT 0"}) {
        sqlite3_stmt *stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, check, -1, &stmt, nullptr);
        const bool schemaFault = rc == SQLITE_ERROR;
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
        if (rc != SQLITE_OK) {
            error = sqlite3_errmsg(db);
            if (schemaFault)
                error = "not a hub file (" + error + ")";
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

} // namespace hx
