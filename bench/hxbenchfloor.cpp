/*
 * hxbenchfloor: what SQLite alone takes to read what a plain listing of a hub reads, on one
 * thread: the six columns that listsystems asks for, every value's text and length, and the
 * table's keys in order through the index on NODE, in one read transaction. No cell is made
 * and nothing is written but the counts, so that the time is the floor under any listing that
 * reads the file through SQLite, beside what sqlite3 takes to print four columns.
 *
 *   hxbenchfloor HUB
 *
 * Prints "ROWS KEYS BYTES" (the rows read, the keys walked, the bytes of the values).
 * Exits 1 after a message when the hub cannot be read, 64 on a bad command line.
 */
#include <sqlite3.h>

#include <cstdio>

namespace
{

const char kRows[] = "SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM INODESTS";
const char kKeys[] = "SELECT rowid FROM INODESTS INDEXED BY INODESTS_NODE ORDER BY NODE";

/* Steps `sql` to its end, reading every column's text and length; adds the rows to `rows`
 * and the bytes to `bytes`. False after a message when it fails. */
bool readAll(sqlite3 *db, const char *sql, long long &rows, long long &bytes)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "hxbenchfloor: %s: %s\n", sql, sqlite3_errmsg(db));
        return false;
    }
    const int columns = sqlite3_column_count(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            sqlite3_column_text(statement, i); /* the text, as a reader of the value takes it */
            bytes += sqlite3_column_bytes(statement, i);
        }
        ++rows;
    }
    const bool done = rc == SQLITE_DONE;
    if (!done)
        std::fprintf(stderr, "hxbenchfloor: %s: %s\n", sql, sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return done;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hxbenchfloor HUB\n");
        return 64;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "hxbenchfloor: %s: %s\n", argv[1],
                     db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return 1;
    }
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "hxbenchfloor: %s: %s\n", argv[1], sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    long long rows = 0, keys = 0, bytes = 0;
    const bool read = readAll(db, kRows, rows, bytes) && readAll(db, kKeys, keys, bytes);
    sqlite3_close(db);
    if (!read)
        return 1;
    std::printf("%lld %lld %lld\n", rows, keys, bytes);
    return 0;
}
