/*
 * hxbenchmemfloor: the memory floor of a plain listing of a hub, worked out from the hub file:
 * the bytes that are alive at once when listsystems calls the listing's table service.
 *
 *   - the values: one block of ROWS x 6 pointers, and for every row a NUL-terminated copy of
 *     each of NODE, AFFINITIES, PRODUCT, VERSION, RESERVED and Q7ONLINE (AFFINITIES whole, as
 *     stored: a plain listing does not cut it);
 *   - the output list: one block of ROWS x 4 pointers, and for every row the texts NODE,
 *     PRODUCT, the version column (VERSION, ".", the two-character level) and Q7ONLINE;
 *   - the hub's answer text, kept whole, with the NUL after it: the head line
 *     "HXA2 TAB columns TAB rows-hint", the line of column names, a line per row of escaped
 *     cells and the trailer line "\. TAB 0 TAB rows TAB" (the rows hint taken as rows + 1).
 *
 * Every block counts at its usable size in hxcli's allocator, jemalloc (nallocx, which tells
 * the size a request would get without allocating); the answer text counts at its length. A
 * value ends at its first NUL, as the hub's answer writes it; a NULL counts as an empty text.
 *
 *   hxbenchmemfloor HUB
 *
 * Prints "BYTES ROWS" on its first line, then the breakdown, one part a line.
 * Exits 1 after a message when the hub cannot be read, 64 on a bad command line.
 */
#include <sqlite3.h>

#ifdef HX_BENCH_JEMALLOC
#include <jemalloc/jemalloc.h>
#endif

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace
{

const char kRows[] = "SELECT NODE, AFFINITIES, PRODUCT, VERSION, RESERVED, Q7ONLINE FROM INODESTS";
const char *const kNames[] = {"NODE", "AFFINITIES", "PRODUCT", "VERSION", "RESERVED", "Q7ONLINE"};
constexpr int kColumns = 6;
constexpr int kListColumns = 4;
/* Where the listed columns come from among the values: NODE, PRODUCT, VERSION, Q7ONLINE. */
constexpr int kListed[kListColumns] = {0, 2, 3, 5};
constexpr int kVersion = 3;
/* What the version column adds to VERSION: "." and the two-character level. */
constexpr std::size_t kLevelBytes = 3;

/* The bytes a request of `size` bytes takes in the allocator: jemalloc's size class. */
std::size_t usable(std::size_t size)
{
    if (size == 0)
        return 0;
#ifdef HX_BENCH_JEMALLOC
    return nallocx(size, 0);
#else
    /* glibc's chunk for the request, the size word included, 16-byte aligned, 32 at least. */
    const std::size_t chunk = (size + sizeof(std::size_t) + 15) & ~static_cast<std::size_t>(15);
    return chunk < 32 ? 32 : chunk;
#endif
}

const char *allocatorName()
{
#ifdef HX_BENCH_JEMALLOC
    return "jemalloc size classes (nallocx)";
#else
    return "glibc chunk sizes (jemalloc not found at build time)";
#endif
}

/* The bytes of `value` written as a cell of the answer text. */
std::size_t escapedLength(const unsigned char *value)
{
    std::size_t length = 0;
    for (; *value; ++value) {
        const unsigned char c = *value;
        if (c == '\\' || c == '\n' || c == '\t' || c == '\r')
            length += 2;
        else if (c < 0x20 || c == 0x7F)
            length += 4; /* \xHH */
        else
            length += 1;
    }
    return length;
}

std::size_t decimalLength(unsigned long long n)
{
    std::size_t length = 1;
    while (n >= 10) {
        n /= 10;
        ++length;
    }
    return length;
}

struct Floor {
    unsigned long long rows = 0;
    std::size_t valueTexts = 0; /* the six copies of every row */
    std::size_t listTexts = 0;  /* the four texts of every row of the output list */
    std::size_t cells = 0;      /* the answer text's row lines */
};

/* Reads every row of the hub into `floor`. False after a message when it fails. */
bool readRows(sqlite3 *db, Floor &floor)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, kRows, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "hxbenchmemfloor: %s: %s\n", kRows, sqlite3_errmsg(db));
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::size_t lengths[kColumns];
        for (int i = 0; i < kColumns; ++i) {
            const unsigned char *text = sqlite3_column_text(statement, i);
            static const unsigned char empty[] = "";
            if (!text)
                text = empty;
            lengths[i] = std::strlen(reinterpret_cast<const char *>(text));
            floor.valueTexts += usable(lengths[i] + 1);
            floor.cells += escapedLength(text) + 1; /* and the TAB or LF after it */
        }
        for (int i : kListed)
            floor.listTexts += usable(lengths[i] + (i == kVersion ? kLevelBytes : 0) + 1);
        ++floor.rows;
    }
    const bool done = rc == SQLITE_DONE;
    if (!done)
        std::fprintf(stderr, "hxbenchmemfloor: %s: %s\n", kRows, sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return done;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hxbenchmemfloor HUB\n");
        return 64;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "hxbenchmemfloor: %s: %s\n", argv[1],
                     db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return 1;
    }
    Floor floor;
    const bool read = readRows(db, floor);
    sqlite3_close(db);
    if (!read)
        return 1;

    const unsigned long long rows = floor.rows;
    const std::size_t valueArray = usable(rows * kColumns * sizeof(void *));
    const std::size_t listArray = usable(rows * kListColumns * sizeof(void *));

    /* The answer text: head, names, rows, trailer (status 0, no message), then its NUL. */
    std::size_t head = 4 + 1 + decimalLength(kColumns) + 1 + decimalLength(rows + 1) + 1;
    std::size_t names = 0;
    for (const char *name : kNames)
        names += std::strlen(name) + 1;
    const std::size_t trailer = 2 + 1 + 1 + 1 + decimalLength(rows) + 1 + 1;
    const std::size_t text = head + names + floor.cells + trailer;
    const std::size_t response = text + 1;

    const std::size_t values = valueArray + floor.valueTexts;
    const std::size_t list = listArray + floor.listTexts;
    const std::size_t total = values + list + response;

    std::printf("%zu %llu\n", total, rows);
    std::printf("values     %14zu  (array %zu, texts %zu)\n", values, valueArray, floor.valueTexts);
    std::printf("list       %14zu  (array %zu, texts %zu)\n", list, listArray, floor.listTexts);
    std::printf("response   %14zu  (answer text %zu bytes and its NUL; as one block %zu)\n",
                response, text, usable(response));
    std::printf("floor      %14zu  (%.1f MiB, %.1f bytes a row; %s)\n", total,
                static_cast<double>(total) / (1024.0 * 1024.0),
                rows ? static_cast<double>(total) / static_cast<double>(rows) : 0.0,
                allocatorName());
    return 0;
}
