// String encryption through the crypto library. This program interposes CRY_Encrypt,
// CRY_Decrypt and CRY_Free: each call is recorded and, unless a case scripts an outcome,
// handed on to libcry.

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/cry.h"
#include "tests/vrxcli/deployfixture.h"

namespace
{

// One call as it arrived at the interposed function. For CRY_Decrypt, which takes no selectors,
// both selector fields are empty.
struct CryCall {
    std::string function;
    std::string input;
    std::string sel1, sel2;
};

// State shared by the three interposed functions and the tests. Assigning a fresh CryScript turns
// scripting off and clears the recorded calls and the free count.
struct CryScript {
    bool scripted = false; // answer with rc and output instead of calling libcry
    int rc = 0;
    std::string output;
    // Separate from the size of the output, so that a case can report a length shorter than what
    // the buffer holds.
    int outputLength = 0;

    std::vector<CryCall> calls;
    std::vector<char *> scriptedBuffers; // handed out by the script, not by libcry
    int frees = 0;
};

CryScript &script()
{
    static CryScript theScript;
    return theScript;
}

// RTLD_NEXT looks up the definition that follows this program's own. Calling the function by its
// plain name would come back to the interposer and recurse.
template <typename Fn> Fn next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

int answerFromScript(char **out, int *outLen)
{
    // On a scripted failure the two output arguments are not written, so the code under test gets
    // no buffer to release.
    if (script().rc != 0)
        return script().rc;
    *out = static_cast<char *>(std::malloc(script().output.size() + 1));
    // Copied by size, because a scripted output may contain a NUL in the middle.
    std::memcpy(*out, script().output.data(), script().output.size());
    (*out)[script().output.size()] = '\0';
    *outLen = script().outputLength;
    // Remembered so that CRY_Free can tell this malloc block from one that libcry allocated.
    script().scriptedBuffers.push_back(*out);
    return 0;
}

} // namespace

extern "C" int CRY_Encrypt(const char *in, int inLen, char **out, int *outLen, const char *sel1,
                           const char *sel2)
{
    script().calls.push_back({"CRY_Encrypt", std::string(in, static_cast<std::size_t>(inLen)),
                              sel1 ? sel1 : "(null)", sel2 ? sel2 : "(null)"});
    if (script().scripted)
        return answerFromScript(out, outLen);
    using Fn = int (*)(const char *, int, char **, int *, const char *, const char *);
    return next<Fn>("CRY_Encrypt")(in, inLen, out, outLen, sel1, sel2);
}

extern "C" int CRY_Decrypt(const char *in, int inLen, char **out, int *outLen)
{
    script().calls.push_back(
        {"CRY_Decrypt", std::string(in, static_cast<std::size_t>(inLen)), "", ""});
    if (script().scripted)
        return answerFromScript(out, outLen);
    using Fn = int (*)(const char *, int, char **, int *);
    return next<Fn>("CRY_Decrypt")(in, inLen, out, outLen);
}

// Every call is counted, whoever owns the buffer. Scripted buffers go back to free, all others to
// libcry, so each block returns to the side that allocated it.
extern "C" void CRY_Free(char *buf)
{
    ++script().frees;
    std::vector<char *> &ours = script().scriptedBuffers;
    for (auto it = ours.begin(); it != ours.end(); ++it) {
        if (*it == buf) {
            // Taken off the list before the release, so that TearDown finds only buffers that were
            // never freed. The iterator is invalid after this, hence the immediate return.
            ours.erase(it);
            std::free(buf);
            return;
        }
    }
    next<void (*)(char *)>("CRY_Free")(buf);
}

namespace
{

namespace fs = std::filesystem;
using deploytest::DeployTest;
using deploytest::TraceCapture;

class CryptTest : public DeployTest
{
protected:
    void SetUp() override
    {
        DeployTest::SetUp();
        // The script outlives a single test, so each one starts by clearing what the last one
        // left.
        script() = CryScript();
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/deploy_crypt.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ::setenv("HX_CRY_KEYFILE", (dir_ / "cry.key").c_str(), 1);
        ::unsetenv("HX_CRY_SELECTOR");
    }
    void TearDown() override
    {
        // Covers scripted buffers only. For libcry's own buffers the tests compare the count of
        // CRY_Free calls.
        EXPECT_TRUE(script().scriptedBuffers.empty()) << "a library buffer was not released";
        fs::remove_all(dir_);
        DeployTest::TearDown();
    }

    // Without a length, or with a negative one, the real size of the output is reported. Zero is
    // taken as given.
    void scriptOutcome(int rc, const std::string &output = "", int outputLength = -1)
    {
        script().scripted = true;
        script().rc = rc;
        script().output = output;
        script().outputLength = outputLength >= 0 ? outputLength : static_cast<int>(output.size());
    }

    fs::path dir_;
};

TEST_F(CryptTest, RoundTripThroughTheLibrary)
{
    const char *const cases[] = {"", "pw", "Gr\u00fc\u00dfe \u65e5\u672c"};
    // Longer than 65,535 characters, so a length squeezed into 16 bits would show.
    const std::string longText(70000, 'L');
    std::vector<std::string> plains(std::begin(cases), std::end(cases));
    plains.push_back(longText);
    for (const std::string &plain : plains) {
        // Cleared for each text, so the two calls and two frees checked below belong to this round
        // alone.
        script() = CryScript();
        std::strcpy(*msgBuf(), "untouched");
        VRX::String input(plain.c_str());
        // Holds an old value, so that a result which was never written is noticed.
        VRX::String encrypted("stale");
        ASSERT_EQ(encryptString(input, encrypted, msgBuf()), 0) << plain.size();
        const std::string encryptedText = static_cast<char *>(encrypted.c_str());
        // For the empty plaintext this also demands a ciphertext that is not empty.
        EXPECT_NE(encryptedText, plain);
        EXPECT_NE(encryptedText, "stale");

        VRX::String decrypted;
        ASSERT_EQ(decryptString(encrypted, decrypted, msgBuf()), 0) << plain.size();
        EXPECT_EQ(std::string(static_cast<char *>(decrypted.c_str())), plain);
        EXPECT_EQ(msg(), "untouched") << "success leaves the message buffer alone";
        EXPECT_EQ(script().frees, 2) << "one CRY_Free for each successful call";
        ASSERT_EQ(script().calls.size(), 2u);
        EXPECT_EQ(script().calls[0].input, plain) << "the input's length, without terminator";
        EXPECT_EQ(script().calls[0].sel1, CRY_DEFAULT_SELECTOR);
        EXPECT_EQ(script().calls[0].sel2, CRY_DEFAULT_SELECTOR);
        // The ciphertext must reach CRY_Decrypt exactly as encryptString returned it.
        EXPECT_EQ(script().calls[1].input, encryptedText);
    }
}

TEST_F(CryptTest, SelectorComesFromTheSetting)
{
    ::setenv("HX_CRY_SELECTOR", "aes-other", 1);
    VRX::String input("pw");
    VRX::String result("kept");
    EXPECT_EQ(encryptString(input, result, msgBuf()), 8) << "libcry knows no such selector";
    ASSERT_EQ(script().calls.size(), 1u);
    // The one setting fills both selector arguments; without it both are CRY_DEFAULT_SELECTOR, as
    // the round trip shows.
    EXPECT_EQ(script().calls[0].sel1, "aes-other");
    EXPECT_EQ(script().calls[0].sel2, "aes-other");
    EXPECT_EQ(msg(), "099E@S");
    ::unsetenv("HX_CRY_SELECTOR");
}

TEST_F(CryptTest, LibraryFailureLeavesTheResultAndFreesNothing)
{
    using Operation = int (*)(VRX::String &, VRX::String &, char **);
    const struct {
        const char *name;
        Operation operation;
        // The library's own code appears only in this trace line. The caller gets 8 and the
        // general message whatever the code was.
        const char *traceLine;
    } cases[] = {
        {"encryptString", encryptString, "ERROR - CRY_Encrypt returned [5]"},
        {"decryptString", decryptString, "ERROR - CRY_Decrypt returned [5]"},
    };
    for (const auto &c : cases) {
        script() = CryScript();
        // No output is given: a failing script returns before it allocates.
        scriptOutcome(5);
        TraceCapture trace;
        VRX::String input("hx1:AAAA");
        VRX::String result("earlier value");
        std::strcpy(*msgBuf(), "query text");
        EXPECT_EQ(c.operation(input, result, msgBuf()), 8) << c.name;
        EXPECT_EQ(msg(), "099E@S") << c.name;
        EXPECT_STREQ(static_cast<char *>(result.c_str()), "earlier value") << c.name;
        // The failing call handed out no buffer, so releasing one here would pass on a pointer
        // that was never set.
        EXPECT_EQ(script().frees, 0) << c.name;
        EXPECT_TRUE(trace.has(c.traceLine)) << c.name;
    }
}

TEST_F(CryptTest, RealLibraryFailuresReachTheCaller)
{
    VRX::String input("pw");
    VRX::String encrypted;
    ASSERT_EQ(encryptString(input, encrypted, msgBuf()), 0);
    std::string tampered = static_cast<char *>(encrypted.c_str());
    // Picks a replacement that is sure to differ: an A becomes B, anything else becomes A. The
    // length stays the same.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';

    // Forgets the successful encryption, whose one free would otherwise spoil the zero expected at
    // the end.
    script() = CryScript();
    VRX::String altered(tampered.c_str());
    VRX::String result("kept");
    EXPECT_EQ(decryptString(altered, result, msgBuf()), 8);
    EXPECT_EQ(msg(), "099E@S");
    EXPECT_STREQ(static_cast<char *>(result.c_str()), "kept");

    // A key file that others may read is refused.
    ASSERT_EQ(::chmod((dir_ / "cry.key").c_str(), 0644), 0);
    // Emptied so that the message from the failed decryption above cannot satisfy the check below.
    std::strcpy(*msgBuf(), "");
    EXPECT_EQ(encryptString(input, result, msgBuf()), 8);
    // Uses the unaltered ciphertext, so the mode of the key file is the only cause left for the
    // failure.
    EXPECT_EQ(decryptString(encrypted, result, msgBuf()), 8);
    EXPECT_EQ(msg(), "099E@S");
    EXPECT_EQ(script().frees, 0);
}

TEST_F(CryptTest, ResultEndsAtTheFirstNulOrTheOutputLength)
{
    const struct {
        const char *name;
        // A std::string with an explicit size keeps the NUL in "abc\0def"; built from the literal
        // alone it would end after abc.
        std::string output;
        int length;
        const char *expected;
    } cases[] = {
        {"NUL inside", std::string("abc\0def", 7), 7, "abc"},
        {"length before the end", "abcdef", 3, "abc"},
        {"empty output", "", 0, ""},
    };
    for (const auto &c : cases) {
        script() = CryScript();
        // The buffer has the whole output while the reported length may be smaller: "abcdef" with
        // 3 must give "abc", so the terminator alone cannot be relied on.
        scriptOutcome(0, c.output, c.length);
        VRX::String input("x");
        // The empty output must replace this text as well; success with nothing in it is still a
        // result.
        VRX::String result("old");
        EXPECT_EQ(decryptString(input, result, msgBuf()), 0) << c.name;
        EXPECT_STREQ(static_cast<char *>(result.c_str()), c.expected) << c.name;
        EXPECT_EQ(script().frees, 1) << c.name;
    }
}

TEST_F(CryptTest, TraceShowsNoPlaintextOrCiphertext)
{
    TraceCapture trace;
    VRX::String input("Sup3rSecretPassw0rd");
    VRX::String encrypted;
    VRX::String decrypted;
    ASSERT_EQ(encryptString(input, encrypted, msgBuf()), 0);
    ASSERT_EQ(decryptString(encrypted, decrypted, msgBuf()), 0);
    const std::string ciphertext = static_cast<char *>(encrypted.c_str());
    const std::string lines = trace.text();
    // Without this, an empty trace would satisfy the two checks below.
    EXPECT_NE(lines.find("encryptString"), std::string::npos) << "the flow is traced";
    EXPECT_EQ(lines.find("Sup3rSecret"), std::string::npos) << lines;
    // Looks for a piece of twelve characters from offset 4, so a ciphertext that is traced only in
    // part is found too.
    EXPECT_EQ(lines.find(ciphertext.substr(4, 12)), std::string::npos) << lines;
}

} // namespace
