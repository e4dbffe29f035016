/* How the writer leaves a hub file when it closes: one file in the rollback journal, or, when
 * a reader kept it from going back, in write-ahead-log mode with its log and index beside it,
 * never in that mode without them (which a reader in a read-only place cannot open). The
 * moment that matters, readers gone between the writer's last try and its close, is made by
 * a file system layer of the test's that refuses the writer the hub to itself once. */
#include "platform/hub/admin/hubadmin.h"
#include "platform/hub/sqlite/sqlitehub.h"
#include "platform/hub/sqlite/sqlitewriter.h"
#include "tests/hub/support/hubtestsupport.h"
#include "tests/support/scratchdir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

/* SQLite's default file system, with the exclusive lock of a database file refused as busy
 * `refusals` times from when they are set, as if a reader had the file open then. */
class RefusingFileSystem
{
public:
    RefusingFileSystem()
    {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "hxtest-refusing";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.xOpen = open;
        vfs_.pAppData = this;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~RefusingFileSystem()
    {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    RefusingFileSystem(const RefusingFileSystem &) = delete;
    RefusingFileSystem &operator=(const RefusingFileSystem &) = delete;

    void refuseExclusive(int times) { refusals_ = times; }
    int refusals() const { return refusals_; }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file *real;
        RefusingFileSystem *owner;
        bool database;
    };

    static sqlite3_file *real(sqlite3_file *file) { return reinterpret_cast<File *>(file)->real; }

    static int open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *out)
    {
        auto *self = static_cast<RefusingFileSystem *>(vfs->pAppData);
        File *f = reinterpret_cast<File *>(file);
        f->real = reinterpret_cast<sqlite3_file *>(f + 1);
        f->owner = self;
        f->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        const int rc = self->real_->xOpen(self->real_, name, f->real, flags, out);
        f->base.pMethods = f->real->pMethods != nullptr ? &kMethods : nullptr;
        return rc;
    }

    static int lock(sqlite3_file *file, int level)
    {
        File *f = reinterpret_cast<File *>(file);
        if (f->database && level == SQLITE_LOCK_EXCLUSIVE && f->owner->refusals_ > 0) {
            --f->owner->refusals_;
            return SQLITE_BUSY;
        }
        return f->real->pMethods->xLock(f->real, level);
    }

    static const sqlite3_io_methods kMethods;

    sqlite3_vfs *real_ = nullptr;
    sqlite3_vfs vfs_;
    int refusals_ = 0;
};

const sqlite3_io_methods RefusingFileSystem::kMethods = {
    3,
    [](sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); },
    [](sqlite3_file *f, void *b, int n, sqlite3_int64 o) {
        return real(f)->pMethods->xRead(real(f), b, n, o);
    },
    [](sqlite3_file *f, const void *b, int n, sqlite3_int64 o) {
        return real(f)->pMethods->xWrite(real(f), b, n, o);
    },
    [](sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
    [](sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
    [](sqlite3_file *f, sqlite3_int64 *size) {
        return real(f)->pMethods->xFileSize(real(f), size);
    },
    lock,
    [](sqlite3_file *f, int level) { return real(f)->pMethods->xUnlock(real(f), level); },
    [](sqlite3_file *f, int *out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
    [](sqlite3_file *f, int op, void *arg) {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    },
    [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); },
    [](sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
    [](sqlite3_file *f, int region, int size, int extend, void volatile **at) {
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, at);
    },
    [](sqlite3_file *f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    },
    [](sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); },
    [](sqlite3_file *f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
    [](sqlite3_file *f, sqlite3_int64 o, int n, void **at) {
        return real(f)->pMethods->xFetch(real(f), o, n, at);
    },
    [](sqlite3_file *f, sqlite3_int64 o, void *at) {
        return real(f)->pMethods->xUnfetch(real(f), o, at);
    },
};

/* The read version of the file's header (byte 19): 2 in write-ahead-log mode, 1 otherwise. */
int readVersion(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return -1;
    unsigned char header[20] = {};
    const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    return read ? header[19] : -1;
}

TEST(SqliteWriter, ClosesTheHubAsOneFileOrInWriteAheadLogModeWithItsFiles)
{
    namespace fs = std::filesystem;
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    RefusingFileSystem files;
    ASSERT_TRUE(hubtest::ok(hub::createHub(hub)));
    EXPECT_EQ(readVersion(hub), 1);
    EXPECT_FALSE(fs::exists(hub + "-wal"));

    /* The readers that kept it from going back to one file are gone by the time it closes. */
    {
        std::unique_ptr<hub::HubWriter> writer;
        ASSERT_TRUE(hubtest::ok(hub::sqlite::Writer::open(hub, false, writer)));
        ASSERT_TRUE(hubtest::ok(writer->begin()));
        ASSERT_TRUE(hubtest::ok(writer->commit()));
        files.refuseExclusive(1);
    }
    EXPECT_EQ(files.refusals(), 0);
    EXPECT_EQ(readVersion(hub), 2);
    EXPECT_TRUE(fs::exists(hub + "-wal"));
    EXPECT_TRUE(fs::exists(hub + "-shm"));

    /* The next writer that has it to itself makes it one file again. */
    {
        std::unique_ptr<hub::HubWriter> writer;
        ASSERT_TRUE(hubtest::ok(hub::sqlite::Writer::open(hub, false, writer)));
    }
    EXPECT_EQ(readVersion(hub), 1);
    EXPECT_FALSE(fs::exists(hub + "-wal"));
    EXPECT_FALSE(fs::exists(hub + "-shm"));
}

} // namespace
