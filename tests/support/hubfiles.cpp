/*
 * Writes SQLite hub files for tests. The HubWriter constructor makes the tables, opens a
 * transaction, stores the authorised users and prepares the insert that add() then reuses for its
 * rows; close() commits and gives up the connection. makeHub() drives that sequence from a list of
 * systems, while execSql() works through a short connection of its own. SQLite errors become
 * non-fatal test failures, so the code runs on after one.
 */
#include "tests/support/hubfiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

namespace hxtest
{

namespace
{

void check(sqlite3 *db, int rc, const char *what)
{
    // A step of an insert ends in SQLITE_DONE rather than SQLITE_OK, so both count as success.
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        ADD_FAILURE() << what << ": " << (db != nullptr ? sqlite3_errmsg(db) : "no database");
}

const int kInodestsColumns = 8;

} // namespace

std::string currentUser()
{
    // An effective uid without a passwd entry gives an empty name.
    const struct passwd *pw = getpwuid(geteuid());
    return pw != nullptr ? pw->pw_name : "";
}

HubWriter::HubWriter(const std::string &path, const std::string &createInodests,
                     const std::optional<std::vector<std::string>> &users)
{
    check(db_, sqlite3_open(path.c_str(), &db_), "open");
    /* The standard INODESTS has the indexes of the listing's look-ups that hxhub makes: a hub
     * without them has a listing note their lack (platform/hub/storage/hubindexnote.h). */
    const std::string inodests =
        !createInodests.empty()
            ? createInodests
            : std::string(kBareInodests) +
                  "; CREATE INDEX INODESTS_THRUNODE ON INODESTS(THRUNODE); CREATE INDEX "
                  "INODESTS_HOSTADDR ON INODESTS(HOSTADDR)";
    exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; " + inodests +
         "; CREATE TABLE VRXDPLY(TARGETMSN TEXT, NODEID TEXT, PRODUCT TEXT, COMMAND TEXT, "
         "RETVAL TEXT, RETMSGID TEXT, RETMSGPARM TEXT); CREATE TABLE AUTHUSERS(USERNAME TEXT);"
         "BEGIN");
    sqlite3_stmt *user = nullptr;
    check(db_, sqlite3_prepare_v2(db_, "INSERT INTO AUTHUSERS VALUES(?)", -1, &user, nullptr),
          "prepare");
    // No list means the current user; an empty list authorises nobody.
    for (const std::string &name : users ? *users : std::vector<std::string>{currentUser()}) {
        sqlite3_bind_text(user, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        check(db_, sqlite3_step(user), "authorise");
        sqlite3_reset(user);
    }
    sqlite3_finalize(user);
    check(db_,
          sqlite3_prepare_v2(db_,
                             "INSERT INTO INODESTS(NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, "
                             "Q7ONLINE, THRUNODE, HOSTADDR) VALUES(?,?,?,?,?,?,?,?)",
                             -1, &insert_, nullptr),
          "prepare");
}

HubWriter::~HubWriter()
{
    close();
}

void HubWriter::add(const Row &row)
{
    for (int i = 0; i < kInodestsColumns; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        // A short row is filled up with NULL: three cells bind parameters 1 to 3, and 4 to 8
        // become NULL. Cells past the eighth are ignored. SQLITE_STATIC makes no copy, so the
        // texts must live until the step below.
        if (at >= row.size() || !row[at])
            sqlite3_bind_null(insert_, i + 1);
        else
            sqlite3_bind_text(insert_, i + 1, row[at]->data(), static_cast<int>(row[at]->size()),
                              SQLITE_STATIC);
    }
    check(db_, sqlite3_step(insert_), "insert");
    sqlite3_reset(insert_);
}

void HubWriter::exec(const std::string &sql)
{
    check(db_, sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), "exec");
}

void HubWriter::close()
{
    // Lets the destructor run after an explicit close().
    if (db_ == nullptr)
        return;
    // sqlite3_close refuses a connection that still has unfinalized statements.
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    exec("COMMIT");
    sqlite3_close(db_);
    db_ = nullptr;
}

void makeHub(const std::string &path, const std::vector<System> &systems,
             const std::vector<std::string> &users)
{
    HubWriter writer(path, "", users);
    for (const System &s : systems) {
        Row row;
        // The order must be that of the insert's columns, since add() binds by position.
        for (const char *field : {s.node, s.affinities, s.product, s.version, s.reserved, s.online,
                                  s.thrunode, s.hostaddr})
            row.push_back(field != nullptr ? std::optional<std::string_view>(field) : std::nullopt);
        writer.add(row);
    }
    writer.close();
}

void execSql(const std::string &path, const std::string &sql)
{
    sqlite3 *db = nullptr;
    check(db, sqlite3_open(path.c_str(), &db), "open");
    check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), "exec");
    sqlite3_close(db);
}

} // namespace hxtest
