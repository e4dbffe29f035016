/*
 * Hub files made by the tests themselves, written with SQLite directly so that a test can
 * make any shape of hub: the hub's own tables, another shape of INODESTS, damaged files.
 */
#ifndef TESTS_SUPPORT_HUBFILES_H
#define TESTS_SUPPORT_HUBFILES_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace hxtest
{

/* The user running the tests, as the hub records authorised users. */
std::string currentUser();

/* A row of INODESTS; nullopt is SQL NULL. In column order: NODE, AFFINITIES, PRODUCT,
 * VERSION, RESERVED, Q7ONLINE, THRUNODE, HOSTADDR. */
using Row = std::vector<std::optional<std::string_view>>;

/* INODESTS with the hub's columns and no index, as another tool than hxhub may make it. */
constexpr const char kBareInodests[] =
    "CREATE TABLE INODESTS(NODE TEXT, AFFINITIES TEXT, PRODUCT TEXT, VERSION TEXT, "
    "RESERVED TEXT, Q7ONLINE TEXT, THRUNODE TEXT, HOSTADDR TEXT)";

/* Writes a hub file: its tables and its authorised users, then rows added one by one
 * through a prepared insert, all in one transaction that close() (or the destructor)
 * commits. The standard INODESTS has the indexes by THRUNODE and HOSTADDR that hxhub makes
 * (not the one by NODE, which changes how a large answer is read); `createInodests` replaces it
 * when not empty (kBareInodests: without them); `users` are the authorised users (by default
 * the test's own). Failures fail the test. */
class HubWriter
{
public:
    explicit HubWriter(const std::string &path, const std::string &createInodests = "",
                       const std::optional<std::vector<std::string>> &users = std::nullopt);
    ~HubWriter();
    HubWriter(const HubWriter &) = delete;
    HubWriter &operator=(const HubWriter &) = delete;

    /* Adds one row; a text may hold any bytes, NUL included. */
    void add(const Row &row);
    /* Runs one SQL text inside the transaction. */
    void exec(const std::string &sql);
    void close();

private:
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *insert_ = nullptr;
};

/* One managed system; a null member is stored as SQL NULL. */
struct System {
    const char *node;
    const char *affinities;
    const char *product;
    const char *version;
    const char *reserved;
    const char *online;
    const char *thrunode;
    const char *hostaddr;
};

/* Makes a hub file with the hub's tables holding `systems` and the users `users`. */
void makeHub(const std::string &path, const std::vector<System> &systems,
             const std::vector<std::string> &users);

/* Runs one SQL text on a file (for damaged hubs). */
void execSql(const std::string &path, const std::string &sql);

} // namespace hxtest

#endif /* TESTS_SUPPORT_HUBFILES_H */
