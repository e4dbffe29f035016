// The crypto library: round trips, tamper and key rejection, the key file's life.

#include "host/cry.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{

// Sets or unsets one environment variable for the scope, then restores it.
class EnvVar
{
public:
    // The name pointer is stored, not copied, so it must outlive the object; the callers here pass
    // string literals. A null value means "unset for the scope", which differs from setting an
    // empty value.
    EnvVar(const char *name, const char *value) : name_(name)
    {
        const char *old = std::getenv(name);
        hadOld_ = old != nullptr;
        // The old value is copied before the environment changes, because the pointer from getenv
        // may be invalidated by a later setenv or unsetenv.
        if (hadOld_)
            old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar()
    {
        // A variable that did not exist is removed again rather than restored as an empty string;
        // old_ alone could not tell these two cases apart.
        if (hadOld_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char *name_;
    bool hadOld_;
    std::string old_;
};

// Follows symbolic links, since it uses stat. The mask drops the file type and keeps the
// permission, set-id and sticky bits: a regular file with st_mode 0100600 gives 0600.
mode_t modeOf(const fs::path &path)
{
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

void writeFile(const fs::path &path, const std::string &bytes, mode_t mode)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // chmod runs. The chmod then gives the exact mode, whatever the umask left.
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// A private directory per test; HX_CRY_KEYFILE points into a not yet existing subdirectory.
class CryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/cry_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        useKeyFile(dir_ / "conf" / "cry.key");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Keeps keyFile_ and the environment variable in step, so that a test can inspect the same
    // path the library is told to use. It creates nothing on disk. The variable stays set after
    // the test, until the next SetUp replaces it.
    void useKeyFile(const fs::path &path)
    {
        keyFile_ = path;
        ::setenv("HX_CRY_KEYFILE", path.c_str(), 1);
    }

    // Encrypts with the default selectors; "" with rc set on failure.
    std::string encrypt(const std::string &plain, int *rc = nullptr)
    {
        char *out = nullptr;
        int outLen = 0;
        const int r = CRY_Encrypt(plain.data(), static_cast<int>(plain.size()), &out, &outLen,
                                  CRY_DEFAULT_SELECTOR, CRY_DEFAULT_SELECTOR);
        if (rc != nullptr)
            *rc = r;
        if (r != 0) {
            EXPECT_EQ(out, nullptr);
            return std::string();
        }
        // The text is taken by its reported length and copied before the library's buffer is
        // released; each successful call owes one CRY_Free.
        std::string text(out, static_cast<std::size_t>(outLen));
        CRY_Free(out);
        return text;
    }

    // Decrypts; returns the rc, the plaintext in *plain on success.
    static int decrypt(const std::string &text, std::string *plain = nullptr)
    {
        char *out = nullptr;
        int outLen = -1;
        const int rc = CRY_Decrypt(text.data(), static_cast<int>(text.size()), &out, &outLen);
        // On failure *plain keeps its former content, so callers that reuse a string must check
        // the returned code before they compare it.
        if (rc != 0) {
            EXPECT_EQ(out, nullptr);
            return rc;
        }
        if (plain != nullptr)
            plain->assign(out, static_cast<std::size_t>(outLen));
        CRY_Free(out);
        return rc;
    }

    fs::path dir_;
    fs::path keyFile_;
};

// Looks for the library among the files mapped into this process. Searching for the name up to
// ".so" also finds names with a version suffix.
bool libcryptoMapped()
{
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)),
                           std::istreambuf_iterator<char>());
    return text.find("libcrypto.so") != std::string::npos;
}

// libcrypto is mapped by the first encryption, not by linking the library: a program that never
// encrypts (a listing) does not pay for it. Each test runs in a process of its own.
TEST_F(CryTest, LibcryptoIsLoadedByTheFirstEncryption)
{
    // This has to come before any encryption in the process: an earlier one would already have
    // mapped the library and this check would fail.
    EXPECT_FALSE(libcryptoMapped());
    int rc = -1;
    const std::string text = encrypt("secret", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(libcryptoMapped());
    std::string plain;
    EXPECT_EQ(decrypt(text, &plain), 0);
    EXPECT_EQ(plain, "secret");
}

TEST_F(CryTest, RoundTripGivesBackEveryText)
{
    // The embedded NUL case passes its length of 3, as a plain literal would stop after "a". The
    // non-ASCII case ends in bytes that are not valid UTF-8, so the plaintext must be handled as
    // bytes and not as characters.
    const struct {
        const char *name;
        std::string plain;
    } cases[] = {
        {"empty", ""},
        {"short", "s3cret"},
        {"long", std::string(200000, 'x') + "end"},
        {"non-ASCII", "Gr\u00fc\u00dfe \u65e5\u672c \xff\x80"},
        {"embedded NUL", std::string("a\0b", 3)},
    };
    for (const auto &c : cases) {
        int rc = -1;
        const std::string text = encrypt(c.plain, &rc);
        ASSERT_EQ(rc, 0) << c.name;
        // The cast matters: isprint is undefined for negative values other than EOF, which a plain
        // char above 0x7f can be.
        for (char ch : text)
            ASSERT_TRUE(std::isprint(static_cast<unsigned char>(ch))) << c.name << ": " << text;
        std::string back;
        EXPECT_EQ(decrypt(text, &back), 0) << c.name;
        EXPECT_EQ(back, c.plain) << c.name;
    }
}

TEST_F(CryTest, EveryEncryptionUsesAFreshNonce)
{
    // Two failed encryptions would both return "" and compare equal, so this also fails when
    // encryption does not work at all.
    EXPECT_NE(encrypt("same"), encrypt("same"));
}

TEST_F(CryTest, AnyAlteredCharacterIsRejected)
{
    // In a partial base64 group the last character carries bits that belong to no byte. A lenient
    // decoder ignores them, so a changed character could decode to the same bytes and pass; the
    // test demands that this is rejected too.
    const std::string text = encrypt("pw!"); // its base64 ends in a partial group
    // Besides the base64 characters it holds padding, a blank, a colon and a newline, some of
    // which lenient decoders skip.
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= :\n";
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        for (char replacement : alphabet) {
            if (replacement == text[pos])
                continue;
            std::string altered = text;
            altered[pos] = replacement;
            EXPECT_NE(decrypt(altered), 0) << "position " << pos << " as '" << replacement << "'";
        }
    }
}

TEST_F(CryTest, TruncatedOrExtendedTextIsRejected)
{
    const std::string text = encrypt("a password");
    // Starts at length 0, so the empty text is tried too, and stops one short of the whole text,
    // which would decrypt.
    for (std::size_t length = 0; length < text.size(); ++length)
        EXPECT_NE(decrypt(text.substr(0, length)), 0) << "first " << length << " characters";
    EXPECT_NE(decrypt(text + "A"), 0);
    EXPECT_NE(decrypt(text + "AAAA"), 0);
}

TEST_F(CryTest, TextOfAnotherKeyIsRejected)
{
    const std::string text = encrypt("for key one");
    useKeyFile(dir_ / "other" / "cry.key");
    // Decrypting creates no key, so without this call the next check would fail for a missing key
    // file and never try a wrong key.
    encrypt("makes key two");
    EXPECT_NE(decrypt(text), 0);
}

TEST_F(CryTest, KeyFileIsCreatedPrivateOnFirstUseAndKept)
{
    const std::string text = encrypt("x");
    ASSERT_TRUE(fs::is_regular_file(keyFile_));
    EXPECT_EQ(modeOf(keyFile_), 0600u);
    EXPECT_EQ(modeOf(keyFile_.parent_path()), 0700u);
    EXPECT_EQ(fs::file_size(keyFile_), 32u);
    EXPECT_EQ(fs::directory_iterator(keyFile_.parent_path())->path(), keyFile_)
        << "no temporary file is left behind";

    // An unchanged modification time shows that later calls do not rewrite the file, and
    // decrypting the first text shows that the key in it still fits.
    const auto before = fs::last_write_time(keyFile_);
    std::string back;
    EXPECT_EQ(decrypt(encrypt("y"), &back), 0);
    EXPECT_EQ(back, "y");
    EXPECT_EQ(decrypt(text, &back), 0) << "the key stays the same";
    EXPECT_EQ(fs::last_write_time(keyFile_), before);
}

TEST_F(CryTest, DefaultKeyFileLivesInTheConfigurationDirectory)
{
    const fs::path xdg = dir_ / "xdg";
    const fs::path home = dir_ / "home";
    const struct {
        const char *name;
        const char *xdgValue;
        fs::path expected;
    } cases[] = {
        {"XDG_CONFIG_HOME", xdg.c_str(), xdg / "hx" / "cry.key"},
        {"HOME", nullptr, home / ".config" / "hx" / "cry.key"},
        {"relative XDG_CONFIG_HOME is ignored", "relative", home / ".config" / "hx" / "cry.key"},
    };
    for (const auto &c : cases) {
        // Removes the override that SetUp made, which would otherwise decide the path. The three
        // objects live for one pass of the loop, so each case starts from the restored
        // environment.
        EnvVar keyFile("HX_CRY_KEYFILE", nullptr);
        EnvVar xdgVar("XDG_CONFIG_HOME", c.xdgValue);
        EnvVar homeVar("HOME", home.c_str());
        int rc = -1;
        encrypt("x", &rc);
        EXPECT_EQ(rc, 0) << c.name;
        EXPECT_TRUE(fs::is_regular_file(c.expected)) << c.name;
        EXPECT_EQ(modeOf(c.expected), 0600u) << c.name;
        // The last two cases expect the same path; without this clean-up the third would find the
        // file that the second made and pass without proof.
        fs::remove_all(xdg);
        fs::remove_all(home);
    }
}

TEST_F(CryTest, KeyFileOpenToOthersIsRefused)
{
    const std::string text = encrypt("x");
    // Each mode gives the group or others read or write access, alone or together; 0620 and 0602
    // cover write access without read.
    for (mode_t mode : std::initializer_list<mode_t>{0644, 0640, 0620, 0604, 0602, 0660}) {
        ASSERT_EQ(::chmod(keyFile_.c_str(), mode), 0);
        int rc = 0;
        encrypt("y", &rc);
        EXPECT_NE(rc, 0) << std::oct << "mode " << mode;
        EXPECT_NE(decrypt(text), 0) << std::oct << "mode " << mode;
        EXPECT_EQ(modeOf(keyFile_), mode) << "a refused key file is left alone";
    }
    ASSERT_EQ(::chmod(keyFile_.c_str(), 0400), 0);
    EXPECT_EQ(decrypt(text), 0) << "read-only for the owner is fine";
}

TEST_F(CryTest, KeyFileThatIsNoKeyIsRefused)
{
    const fs::path dir = dir_ / "keys";
    fs::create_directory(dir);
    const fs::path keyDir = dir / "a-directory";
    fs::create_directory(keyDir);
    // Takes away group and other access, so that the path is refused for being a directory and not
    // for its mode.
    ASSERT_EQ(::chmod(keyDir.c_str(), 0700), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so this case also shows
    // that the check does not hang.
    const fs::path fifo = dir / "a-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path shortKey = dir / "short";
    // One byte less and, below, one byte more than the 32 bytes of a key file, so both sides of
    // the size check are tried.
    writeFile(shortKey, std::string(31, 'k'), 0600);
    const fs::path longKey = dir / "long";
    writeFile(longKey, std::string(33, 'k'), 0600);

    for (const fs::path &path : {keyDir, fifo, shortKey, longKey}) {
        useKeyFile(path);
        int rc = 0;
        encrypt("x", &rc);
        EXPECT_NE(rc, 0) << path;
    }
}

TEST_F(CryTest, KeyFileBehindALinkOrInADirectoryOthersCanWriteIsRefused)
{
    const std::string text = encrypt("x");
    const fs::path link = dir_ / "link.key";
    fs::create_symlink(keyFile_, link);
    // The link leads to the key that has just made the text, so only the link itself can be the
    // reason for the refusal.
    useKeyFile(link);
    EXPECT_NE(decrypt(text), 0) << "a link is not followed";
    int rc = 0;
    encrypt("y", &rc);
    EXPECT_NE(rc, 0);

    useKeyFile(dir_ / "conf" / "cry.key");
    // Each mode lets the group or others write; 01777 shows that the sticky bit does not make such
    // a directory acceptable.
    for (mode_t mode : std::initializer_list<mode_t>{0777, 0770, 0730, 01777}) {
        ASSERT_EQ(::chmod(keyFile_.parent_path().c_str(), mode), 0);
        EXPECT_NE(decrypt(text), 0) << std::oct << "directory mode " << mode;
    }
    ASSERT_EQ(::chmod(keyFile_.parent_path().c_str(), 0755), 0);
    EXPECT_EQ(decrypt(text), 0) << "a directory others may only read is fine";

    const fs::path open = dir_ / "open";
    fs::create_directory(open);
    // The mode is set separately because the umask usually strips write access from a newly
    // created directory.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    useKeyFile(open / "cry.key");
    encrypt("z", &rc);
    EXPECT_NE(rc, 0);
    EXPECT_FALSE(fs::exists(open / "cry.key")) << "no key is made where others may write";
}

TEST_F(CryTest, KeyFileOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const std::string text = encrypt("x");
    // Root can open the file whoever owns it, so the refusal has to come from a check of the
    // owner. The mode is still 0600, which rules that out as the cause.
    ASSERT_EQ(::chown(keyFile_.c_str(), 65534, 65534), 0);
    EXPECT_NE(decrypt(text), 0);
    int rc = 0;
    encrypt("y", &rc);
    EXPECT_NE(rc, 0);
    ASSERT_EQ(::chown(keyFile_.c_str(), 0, 0), 0);
    EXPECT_EQ(decrypt(text), 0);
}

TEST_F(CryTest, DecryptingNeverCreatesAKey)
{
    const std::string text = encrypt("x");
    useKeyFile(dir_ / "absent" / "cry.key");
    EXPECT_NE(decrypt(text), 0);
    EXPECT_FALSE(fs::exists(keyFile_));
}

TEST_F(CryTest, UnknownSelectorFails)
{
    // Every row pairs one bad selector with the default one, so each of the two positions is
    // checked by itself. "DEFAULT" must fail as well.
    const char *const cases[][2] = {
        {"aes128", CRY_DEFAULT_SELECTOR},  {CRY_DEFAULT_SELECTOR, "aes128"},
        {"DEFAULT", CRY_DEFAULT_SELECTOR}, {"", CRY_DEFAULT_SELECTOR},
        {nullptr, CRY_DEFAULT_SELECTOR},   {CRY_DEFAULT_SELECTOR, nullptr},
    };
    for (const auto &c : cases) {
        char *out = reinterpret_cast<char *>(&out); // must be reset to null
        int outLen = 7;
        EXPECT_NE(CRY_Encrypt("x", 1, &out, &outLen, c[0], c[1]), 0)
            << (c[0] ? c[0] : "(null)") << " / " << (c[1] ? c[1] : "(null)");
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(CryTest, BadArgumentsFail)
{
    char *out = nullptr;
    int outLen = 0;
    EXPECT_NE(CRY_Encrypt("x", -1, &out, &outLen, CRY_DEFAULT_SELECTOR, CRY_DEFAULT_SELECTOR), 0);
    EXPECT_NE(CRY_Encrypt(nullptr, 3, &out, &outLen, CRY_DEFAULT_SELECTOR, CRY_DEFAULT_SELECTOR),
              0);
    EXPECT_NE(CRY_Encrypt("x", 1, nullptr, &outLen, CRY_DEFAULT_SELECTOR, CRY_DEFAULT_SELECTOR), 0);
    EXPECT_NE(CRY_Decrypt(nullptr, 0, &out, &outLen), 0);
    EXPECT_NE(CRY_Decrypt("hx1:", -1, &out, &outLen), 0);
    EXPECT_NE(CRY_Decrypt("hx1:", 4, nullptr, &outLen), 0);
    // One check covers all the calls above, since they share this pointer and none may leave a
    // buffer in it.
    EXPECT_EQ(out, nullptr);
    CRY_Free(nullptr);
}

TEST_F(CryTest, ConcurrentFirstUseAgreesOnOneKey)
{
    const std::size_t kThreads = 8;
    // Both vectors get their full size before a thread starts: each thread writes only its own
    // element, and the addresses stay valid because nothing is reallocated.
    std::vector<std::string> texts(kThreads);
    std::vector<int> rcs(kThreads, -1);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { texts[i] = encrypt("t" + std::to_string(i), &rcs[i]); });
    for (auto &t : threads)
        t.join();
    // Every thread may find no key and try to make one. A thread that encrypted with a key that
    // then lost to another's would return 0, yet its text would fail to decrypt here.
    for (std::size_t i = 0; i < kThreads; ++i) {
        ASSERT_EQ(rcs[i], 0) << "thread " << i;
        std::string back;
        EXPECT_EQ(decrypt(texts[i], &back), 0) << "thread " << i;
        EXPECT_EQ(back, "t" + std::to_string(i));
    }
}

} // namespace
