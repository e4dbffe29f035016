#include "platform/host/hxhubprobe.h"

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
    sqlite3 *db = nullptr;
    /* A name starting with "file:" would be read as a URI; "./" keeps it a plain path. */
    const std::string name = path.compare(0, 5, "file:") == 0 ? "./" + path : path;
    int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    bool schemaFault = false;
    /* Every table and column a command relies on, named bare so a missing one is an error. */
    for (const char *check : {"SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE, "
                              "THRUNODE, HOSTADDR FROM INODESTS LIMIT 0",
                              "SELECT USERNAME FROM AUTHUSERS LIMIT 0"}) {
        if (rc != SQLITE_OK)
            break;
        sqlite3_stmt *stmt = nullptr;
        rc = sqlite3_prepare_v2(db, check, -1, &stmt, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
        else
            schemaFault = rc == SQLITE_ERROR;
        sqlite3_finalize(stmt);
    }
    if (rc != SQLITE_OK) {
        error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        if (schemaFault)
            error = "not a hub file (" + error + ")";
    }
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

} // namespace hx
