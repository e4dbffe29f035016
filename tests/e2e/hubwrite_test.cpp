/* A hub while hxhub writes it and after: an import stopped by a signal or killed in the middle,
 * a hub in a place where nothing can be written, a change that another program left
 * unfinished. A reader never fails because a writer died; where it cannot read, it says what
 * to do. */
#include "tests/e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifdef HXHUB_PATH

extern char **environ;

namespace
{

namespace fs = std::filesystem;
using hxtest::Result;

const char kKept[] = "NODE,PRODUCT,VERSION,RESERVED,Q7ONLINE\nkept:WV,WV,06.30,LVL=01,Y\n";
const char kKeptListed[] = "Managed System Name,Product,Version,Online\nkept:WV,WV,06.30.01,Y\n";

/* Writes a hub with hxhub: created, the one system of kKept imported, the user authorised. */
void makeHubWithHxhub(const std::string &hub, const std::string &dir)
{
    hxtest::writeFile(dir + "/kept.csv", kKept);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"create", hub},
          std::vector<std::string>{"import", hub, dir + "/kept.csv"},
          std::vector<std::string>{"authorize", hub, "--me"}}) {
        const Result r = hxtest::run(HXHUB_PATH, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
}

Result list(const std::string &hub)
{
    return hxtest::hxcli({"--hub", hub, "--output", "csv", "listsystems"});
}

/* The files SQLite keeps beside `hub` while it is written. */
std::vector<std::string> sideFiles(const std::string &hub)
{
    std::vector<std::string> found;
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        if (fs::exists(hub + suffix))
            found.push_back(hub + suffix);
    return found;
}

/* An `hxhub import HUB -` that reads from a pipe of the test's, so that the test knows how
 * far it has read: once `feed` returns, hxhub has read all but a pipe's and a read's worth
 * of what was written, and has imported the rows before it, inside its transaction. */
class PipedImport
{
public:
    PipedImport(const std::string &hub, const std::string &errPath)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGINT, SIGTERM, SIGPIPE})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        std::vector<std::string> words = {HXHUB_PATH, "import", hub, "-"};
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, HXHUB_PATH, &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(fds[0]);
        input_ = fds[1];
        if (rc != 0)
            ADD_FAILURE() << "cannot run hxhub: " << std::strerror(rc);
    }

    ~PipedImport()
    {
        if (input_ >= 0)
            close(input_);
        if (pid_ > 0)
            wait();
    }

    /* Writes the header and `rows` systems; false when hxhub stopped reading. */
    bool feed(int rows)
    {
        std::string text = "NODE,PRODUCT,VERSION,RESERVED,Q7ONLINE,THRUNODE,HOSTADDR\n";
        for (int i = 0; i < rows; ++i)
            text += "import" + std::to_string(1000000 + i) +
                    ":WV,WV,06.30,LVL=01;BLD=240115;OS=linux,Y,REMOTE_EAST,"
                    "ip.pipe:#10.1.2.3[1918]<NM>host" +
                    std::to_string(i) + "</NM>\n";
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = write(input_, text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        std::signal(SIGPIPE, previous);
        return written == text.size();
    }

    void signal(int signal) { kill(pid_, signal); }

    /* Waits for hxhub to end; its wait status. */
    /* The import's wait status; one that has not ended within a minute is killed (and then
     * ends by SIGKILL), so that no case waits without a bound. */
    int wait()
    {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const pid_t ended = waitpid(pid_, &status, WNOHANG);
            if (ended == pid_ || (ended < 0 && errno != EINTR))
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

/* Enough rows to be well inside an import: about 2 MiB of CSV. */
const int kRowsFed = 20000;

TEST(HubWrites, AnImportKilledInTheMiddleLeavesTheHubReadable)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    makeHubWithHxhub(hub, dir.path());
    {
        PipedImport import(hub, dir.file("err"));
        ASSERT_TRUE(import.feed(kRowsFed));
        import.signal(SIGKILL);
        const int status = import.wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    /* What was committed, and nothing of the import that died. */
    const Result r = list(hub);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kKeptListed);
    EXPECT_EQ(r.err, "");

    /* The next writer finishes what the dead one left, and the hub is one file again. */
    const Result again = hxtest::run(HXHUB_PATH, {"import", hub, dir.file("kept.csv")});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(sideFiles(hub), std::vector<std::string>{});
    EXPECT_EQ(list(hub).out, kKeptListed);
}

TEST(HubWrites, AnImportStoppedBySigintOrSigtermRollsBack)
{
    for (int signal : {SIGINT, SIGTERM}) {
        hxtest::ScratchDir dir;
        const std::string hub = dir.file("hub.db");
        makeHubWithHxhub(hub, dir.path());
        int status = 0;
        {
            PipedImport import(hub, dir.file("err"));
            ASSERT_TRUE(import.feed(kRowsFed));
            import.signal(signal);
            status = import.wait();
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << strsignal(signal) << ": ends by the signal, as a shell expects";
        EXPECT_EQ(hxtest::readFile(dir.file("err")),
                  "hxhub: interrupted: nothing was imported into " + hub + "\n");
        EXPECT_EQ(sideFiles(hub), std::vector<std::string>{}) << strsignal(signal);
        const Result r = list(hub);
        EXPECT_EQ(r.exitCode, 0) << strsignal(signal) << ": " << r.err;
        EXPECT_EQ(r.out, kKeptListed) << strsignal(signal);
    }
}

/* The byte of a hub file whose write lock keeps new readers out while the holder waits for
 * the hub to itself (SQLite's PENDING lock). */
constexpr off_t kPendingByte = 0x40000000;

/* Whether another program holds that lock on `hub`. Only while this process has no connection
 * to the hub: closing a descriptor of the file drops every lock the process holds on it. */
bool newReadersAreKeptOut(const std::string &hub)
{
    const int fd = open(hub.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kPendingByte;
    lock.l_len = 1;
    const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_WRLCK;
    close(fd);
    return held;
}

/* A read transaction kept open on `hub` by a process of its own, as hxhubd's readers keep one
 * open between them while they serve without a pause: until letGo(), or a minute at most. */
class HeldRead
{
public:
    explicit HeldRead(const std::string &hub)
    {
        int ready[2], release[2];
        /* Not inherited by the programs the test runs meanwhile, which would keep it held. */
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            sqlite3 *db = nullptr;
            const char held =
                sqlite3_open_v2(hub.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                        sqlite3_exec(db, "BEGIN; SELECT count(*) FROM INODESTS", nullptr, nullptr,
                                     nullptr) == SQLITE_OK
                    ? 'y'
                    : 'n';
            if (write(ready[1], &held, 1) != 1)
                _exit(1);
            struct pollfd released = {release[0], POLLIN, 0};
            poll(&released, 1, 60000);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        struct pollfd answered = {ready[0], POLLIN, 0};
        char held = 'n';
        if (pid_ > 0 && poll(&answered, 1, 30000) == 1 && read(ready[0], &held, 1) == 1)
            held_ = held == 'y';
        close(ready[0]);
    }
    ~HeldRead() { letGo(); }
    HeldRead(const HeldRead &) = delete;
    HeldRead &operator=(const HeldRead &) = delete;

    bool held() const { return held_; }

    void letGo()
    {
        if (release_ >= 0)
            close(release_);
        release_ = -1;
        if (pid_ > 0)
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

/* An import of a hub of one file first puts it in write-ahead-log mode, which needs a moment
 * when nobody reads it. While readers that never pause hold it off (as hxhubd's readers may
 * together), a listing that opens the hub itself still reads the last committed systems; the
 * import goes on once the readers pause. */
TEST(HubWrites, AnImportWaitingForReadersToPauseKeepsNoListingOut)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    makeHubWithHxhub(hub, dir.path());
    ASSERT_EQ(sideFiles(hub), std::vector<std::string>{});
    hxtest::writeFile(dir.file("more.csv"),
                      "NODE,PRODUCT,VERSION,RESERVED,Q7ONLINE\nmore:WV,WV,06.30,LVL=02,Y\n");

    HeldRead reading(hub);
    ASSERT_TRUE(reading.held());
    Result imported;
    std::thread importer([&] {
        imported = hxtest::run(HXHUB_PATH, {"import", hub, dir.file("more.csv")});
    });
    /* Until the import has waited for the hub to itself, keeping new readers out, for 50 ms
     * on end (bounded): the listing then begins inside that wait, not with it. */
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
    Clock::time_point keptOutSince = Clock::time_point::max();
    bool waiting = false;
    while (!waiting && Clock::now() < until) {
        if (!newReadersAreKeptOut(hub))
            keptOutSince = Clock::time_point::max();
        else if (keptOutSince == Clock::time_point::max())
            keptOutSince = Clock::now();
        waiting = Clock::now() - keptOutSince >= std::chrono::milliseconds(50);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(waiting) << "the import never waited for the readers";
    const Result r = list(hub);
    reading.letGo();
    importer.join();

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kKeptListed);
    /* hxhub waits 5 s at most for the hub; a listing slower than that (under a memory checker)
     * may have made it give up. */
    if (r.seconds < 4 || imported.exitCode == 0) {
        EXPECT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_EQ(list(hub).out, std::string(kKeptListed) + "more:WV,WV,06.30.02,Y\n");
    } else {
        EXPECT_EQ(imported.exitCode, 69) << imported.err;
    }
}

/* Runs hxcli with `args` where nothing under `dir` can be written: a read-only bind mount of
 * it in a mount namespace of the run's own (for root, whom permissions do not stop), else the
 * directory's write permission taken away for the run. False when neither can be done. */
bool hxcliInReadOnlyPlace(const std::string &dir, const std::vector<std::string> &args,
                          Result &result)
{
    std::vector<std::string> words = hxtest::wrapperWords();
    words.push_back(hxtest::hxcliPath());
    words.insert(words.end(), args.begin(), args.end());
    if (geteuid() != 0) {
        const fs::perms before = fs::status(dir).permissions();
        fs::permissions(dir,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        result = hxtest::runWords(words);
        fs::permissions(dir, before);
        return true;
    }
    if (hxtest::runWords({"unshare", "--mount", "true"}).exitCode != 0)
        return false;
    std::vector<std::string> inNamespace = {
        "unshare",
        "--mount",
        "sh",
        "-c",
        "mount --bind -o ro \"$0\" \"$0\" || exit 90; touch \"$0/probe\" 2>/dev/null && exit 90; "
        "exec \"$@\"",
        dir};
    inNamespace.insert(inNamespace.end(), words.begin(), words.end());
    result = hxtest::runWords(inNamespace);
    return result.exitCode != 90;
}

TEST(HubWrites, AHubInAReadOnlyPlaceOpens)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    makeHubWithHxhub(hub, dir.path());
    Result r;
    if (!hxcliInReadOnlyPlace(dir.path(), {"--hub", hub, "--output", "csv", "listsystems"}, r))
        GTEST_SKIP() << "no read-only place can be made here";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kKeptListed);
    EXPECT_EQ(sideFiles(hub), std::vector<std::string>{});

    /* So does the sample hub, as it is installed. */
    const std::string sample =
        (fs::path(hxtest::hxcliPath()).parent_path().parent_path() / "share" / "hxcli").string();
    ASSERT_TRUE(hxcliInReadOnlyPlace(sample, {"--output", "csv", "listsystems"}, r));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\nHUB01,HV,"), std::string::npos) << r.out;
}

/* After a crash the log stays beside the hub; it is read from a read-only place too. */
TEST(HubWrites, AKilledImportsHubIsReadInAReadOnlyPlace)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    makeHubWithHxhub(hub, dir.path());
    {
        PipedImport import(hub, dir.file("err"));
        ASSERT_TRUE(import.feed(kRowsFed));
        import.signal(SIGKILL);
        import.wait();
    }
    Result r;
    if (!hxcliInReadOnlyPlace(dir.path(), {"--hub", hub, "--output", "csv", "listsystems"}, r))
        GTEST_SKIP() << "no read-only place can be made here";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kKeptListed);
}

/* Where the hub cannot be read, the message says what to do, and hxhub recover does it. */
TEST(HubWrites, AHubThatCannotBeReadHereSaysWhatToDo)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");

    /* A change another program left unfinished in the rollback journal. */
    makeHubWithHxhub(hub, dir.path());
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        sqlite3 *db = nullptr;
        sqlite3_open(hub.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA cache_size = 1; BEGIN; UPDATE INODESTS SET VERSION = 'changed'; "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                     "2000) INSERT INTO INODESTS (NODE, PRODUCT) SELECT 'n' || i, 'WV' FROM n",
                     nullptr, nullptr, nullptr);
        _exit(0); /* dies with the change unfinished */
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(fs::exists(hub + "-journal"));
    Result r;
    if (!hxcliInReadOnlyPlace(dir.path(), {"--hub", hub, "listsystems"}, r))
        GTEST_SKIP() << "no read-only place can be made here";
    EXPECT_EQ(r.exitCode, 69);
    EXPECT_EQ(r.err, "hxcli: the hub " + hub +
                         " cannot be opened: a program that stopped while changing it left the "
                         "change unfinished (the -journal file beside it), and it cannot be "
                         "rolled back here; run 'hxhub recover' on the hub as a user who may "
                         "write it and its directory\n");
    Result recovered = hxtest::run(HXHUB_PATH, {"recover", hub});
    EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
    EXPECT_EQ(recovered.out, "hub " + hub + " is ready\n");
    EXPECT_EQ(sideFiles(hub), std::vector<std::string>{});
    EXPECT_EQ(list(hub).out, kKeptListed);

    /* A hub left in write-ahead-log mode, copied without its log, in a read-only place. */
    hxtest::execSql(hub, "PRAGMA journal_mode = WAL");
    ASSERT_EQ(sideFiles(hub), std::vector<std::string>{});
    ASSERT_TRUE(hxcliInReadOnlyPlace(dir.path(), {"--hub", hub, "listsystems"}, r));
    EXPECT_EQ(r.exitCode, 69);
    EXPECT_EQ(r.err, "hxcli: the hub " + hub +
                         " cannot be opened: it is in write-ahead-log mode, and its -wal and -shm "
                         "files are missing and cannot be made in its directory; run 'hxhub "
                         "recover' on the hub where it can be written, which makes it a single "
                         "file again\n");
    EXPECT_EQ(hxtest::run(HXHUB_PATH, {"recover", hub}).exitCode, 0);
    ASSERT_TRUE(
        hxcliInReadOnlyPlace(dir.path(), {"--hub", hub, "--output", "csv", "listsystems"}, r));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kKeptListed);
}

/* Runs hxcli with `args` as a user who may read the hub file `hub` but not write it, nor,
 * unless `mayWriteDirectory`, its directory: for root, whom permissions do not stop, the user
 * nobody (the directory opened to reading, or to writing, for the run; hxcli runs without
 * HX_E2E_WRAPPER, whose log nobody could not write), else the test's user with the write
 * permission of the directory or of the hub taken away for the run. False when no such user
 * can be had. */
bool hxcliAsAUserWhoMayNotWrite(const std::string &hub, bool mayWriteDirectory,
                                const std::vector<std::string> &args, Result &result)
{
    const std::string dir = fs::path(hub).parent_path().string();
    const fs::perms writable =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (geteuid() != 0 && !mayWriteDirectory)
        return hxcliInReadOnlyPlace(dir, args, result);
    if (geteuid() != 0) {
        std::vector<std::string> words = hxtest::wrapperWords();
        words.push_back(hxtest::hxcliPath());
        words.insert(words.end(), args.begin(), args.end());
        const fs::perms before = fs::status(hub).permissions();
        fs::permissions(hub, writable, fs::perm_options::remove);
        result = hxtest::runWords(words);
        fs::permissions(hub, before);
        return true;
    }
    const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                             "--clear-groups", "--"};
    const fs::perms before = fs::status(dir).permissions();
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec |
                             (mayWriteDirectory ? writable : fs::perms::none));
    std::vector<std::string> probe = nobody;
    probe.insert(probe.end(),
                 {"sh", "-c", "test -r \"$0\" && \"$1\" -h >/dev/null", hub, hxtest::hxcliPath()});
    const bool can = hxtest::runWords(probe).exitCode == 0;
    if (can) {
        std::vector<std::string> words = nobody;
        words.push_back(hxtest::hxcliPath());
        words.insert(words.end(), args.begin(), args.end());
        result = hxtest::runWords(words);
    }
    fs::permissions(dir, before);
    return can;
}

/* A change another program made in write-ahead-log mode, still in the log: VERSION 07.00 for
 * every system, and copies of the hub and its -wal file (no -shm) in `copyDir`, as a copy of a
 * hub taken while that program had it open. */
void copyWithAChangeInItsLog(const std::string &hub, const std::string &copyDir)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(hub.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                           "UPDATE INODESTS SET VERSION = '07.00'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    fs::copy_file(hub, copyDir + "/hub.db");
    fs::copy_file(hub + "-wal", copyDir + "/hub.db-wal");
    sqlite3_close(db);
}

const char kChangedListed[] = "Managed System Name,Product,Version,Online\nkept:WV,WV,07.00.01,Y\n";

/* A hub that another program put in write-ahead-log mode and closed has no -wal or -shm file;
 * hxcli reads it and leaves none, time after time. A copy of one with a change still in its
 * log and no -shm file is read with the change, and left as one file holding it. */
TEST(HubWrites, AHubThatAnotherProgramLeftInWalModeIsReadLeavingNoFile)
{
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    makeHubWithHxhub(hub, dir.path());
    hxtest::execSql(hub, "PRAGMA journal_mode = WAL");
    ASSERT_EQ(sideFiles(hub), std::vector<std::string>{});
    for (int run = 0; run < 2; ++run) {
        const Result r = list(hub);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, kKeptListed);
        EXPECT_EQ(sideFiles(hub), std::vector<std::string>{}) << "run " << run;
    }

    hxtest::ScratchDir copyDir;
    copyWithAChangeInItsLog(hub, copyDir.path());
    const std::string copy = copyDir.file("hub.db");
    ASSERT_EQ(sideFiles(copy), std::vector<std::string>{copy + "-wal"});
    for (int run = 0; run < 2; ++run) {
        const Result r = list(copy);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, kChangedListed) << "run " << run;
        EXPECT_EQ(sideFiles(copy), std::vector<std::string>{}) << "run " << run;
    }
}

/* Where those files cannot be made, or made and then removed, whoever runs it, the message
 * says what to do. */
TEST(HubWrites, AHubInWalModeWithoutItsFilesSaysWhatToDoWhereTheyCannotBeMade)
{
    const std::string fix = "; run 'hxhub recover' on the hub where it can be written, which "
                            "makes it a single file again\n";
    hxtest::ScratchDir dir;
    const std::string hub = dir.file("hub.db");
    makeHubWithHxhub(hub, dir.path());
    hxtest::execSql(hub, "PRAGMA journal_mode = WAL");
    Result r;
    if (!hxcliAsAUserWhoMayNotWrite(hub, false, {"--hub", hub, "listsystems"}, r))
        GTEST_SKIP() << "no user who may not write here";
    EXPECT_EQ(r.exitCode, 69);
    EXPECT_EQ(r.err, "hxcli: the hub " + hub +
                         " cannot be opened: it is in write-ahead-log mode, and its -wal and -shm "
                         "files are missing and cannot be made in its directory" +
                         fix);
    /* Nor where they could be made, by a user who may not write the hub to remove them. */
    ASSERT_TRUE(hxcliAsAUserWhoMayNotWrite(hub, true, {"--hub", hub, "listsystems"}, r));
    EXPECT_EQ(r.exitCode, 69);
    EXPECT_EQ(r.err, "hxcli: the hub " + hub +
                         " cannot be opened: it is in write-ahead-log mode, and its -wal and -shm "
                         "files are missing and could be made but not removed by this user" +
                         fix);
    EXPECT_EQ(sideFiles(hub), std::vector<std::string>{});

    hxtest::ScratchDir copyDir;
    copyWithAChangeInItsLog(hub, copyDir.path());
    const std::string copy = copyDir.file("hub.db");
    for (bool asAnotherUser : {false, true}) {
        const std::vector<std::string> args = {"--hub", copy, "listsystems"};
        if (asAnotherUser ? !hxcliAsAUserWhoMayNotWrite(copy, false, args, r)
                          : !hxcliInReadOnlyPlace(copyDir.path(), args, r))
            continue;
        EXPECT_EQ(r.exitCode, 69) << asAnotherUser;
        EXPECT_EQ(r.err, "hxcli: the hub " + copy +
                             " cannot be opened: it is in write-ahead-log mode, and its -shm "
                             "file is missing and cannot be made in its directory" +
                             fix)
            << asAnotherUser;
    }
    EXPECT_EQ(sideFiles(copy), std::vector<std::string>{copy + "-wal"});

    /* hxhub recover makes each one file again, which then opens there (the change is in both:
     * the program that made it closed the hub it copied). */
    for (const std::string &recovered : {hub, copy}) {
        ASSERT_EQ(hxtest::run(HXHUB_PATH, {"recover", recovered}).exitCode, 0);
        EXPECT_EQ(sideFiles(recovered), std::vector<std::string>{});
        ASSERT_TRUE(hxcliInReadOnlyPlace(fs::path(recovered).parent_path().string(),
                                         {"--hub", recovered, "--output", "csv", "listsystems"},
                                         r));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, kChangedListed) << recovered;
    }
}

} // namespace

#endif
