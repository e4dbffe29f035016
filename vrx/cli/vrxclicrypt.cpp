// String encryption through the crypto library. No input, output or part of them is ever
// traced, and every copy of a plaintext made here is wiped before it is released.

#include <cstdlib>
#include <cstring>

#include "host/cry.h"
#include "vrx/cli/vrxclicodes.h"
#include "vrx/cli/vrxclimemory.h"
#include "vrx/cli/vrxclitext.h"
#include "vrx/cli/vrxclitrace.h"
#include "vrx/cli/vrxcliutil.h"

namespace
{

// The selector texts for both selector arguments: HX_CRY_SELECTOR, else the library's
// default. An empty setting counts as unset.
const char *cipherSelector()
{
    const char *configured = std::getenv("HX_CRY_SELECTOR");
    return configured != nullptr && *configured != '\0' ? configured : CRY_DEFAULT_SELECTOR;
}

// A malloc'ed copy of a text that may be secret, wiped and freed when the scope ends.
class WipedCopy
{
public:
    WipedCopy(const char *text, std::size_t length) noexcept
        : bytes_(static_cast<char *>(std::malloc(length + 1))), length_(length)
    {
        if (bytes_ == nullptr)
            return;
        std::memcpy(bytes_, text, length);
        bytes_[length] = '\0';
    }
    ~WipedCopy()
    {
        if (bytes_ == nullptr)
            return;
        explicit_bzero(bytes_, length_ + 1);
        std::free(bytes_);
    }
    WipedCopy(const WipedCopy &) = delete;
    WipedCopy &operator=(const WipedCopy &) = delete;

    bool ok() const noexcept { return bytes_ != nullptr; }
    const char *get() const noexcept { return bytes_; }
    std::size_t length() const noexcept { return length_; }

private:
    char *bytes_;
    std::size_t length_;
};

// An output buffer of the crypto library, released with CRY_Free when the scope ends.
class LibraryOutput
{
public:
    LibraryOutput() noexcept = default;
    ~LibraryOutput()
    {
        if (bytes_ != nullptr)
            CRY_Free(bytes_);
    }
    LibraryOutput(const LibraryOutput &) = delete;
    LibraryOutput &operator=(const LibraryOutput &) = delete;

    char **slot() noexcept { return &bytes_; }
    const char *get() const noexcept { return bytes_; }

private:
    char *bytes_ = nullptr;
};

// Stores the library's output in `result`: its bytes up to the first NUL or its length,
// whichever comes first. The output stays the caller's to release.
bool takeOutput(const char *out, int outLen, VRX::String &result)
{
    const std::size_t length = outLen > 0 ? strnlen(out, static_cast<std::size_t>(outLen)) : 0;
    const WipedCopy text(out, length);
    if (!text.ok())
        return false;
    result.assign(text.get());
    return true;
}

// The library call shared by both directions. Returns 0, or kCodeFailed with "099E@S" in the
// message buffer; *libraryRc receives the library's own code (0 unless it failed).
template <typename Call>
int runCipher(VRX::String &input, VRX::String &result, char **msgBuf, Call call, int *libraryRc)
{
    *libraryRc = 0;
    VRX::CharStar inputText = input.c_str();
    const std::size_t inputLength = std::strlen(inputText);
    const WipedCopy workingCopy(inputText, inputLength);
    explicit_bzero(static_cast<char *>(inputText), inputLength); // the holder's own copy
    if (!workingCopy.ok()) {
        vrxcli::setMessage(msgBuf, vrxcli::kMsgFailure);
        return vrxcli::kCodeFailed;
    }
    LibraryOutput out;
    int outLen = 0;
    *libraryRc = call(workingCopy.get(), static_cast<int>(inputLength), out.slot(), &outLen);
    if (*libraryRc != 0) { // nothing to release
        vrxcli::setMessage(msgBuf, vrxcli::kMsgFailure);
        return vrxcli::kCodeFailed;
    }
    if (out.get() == nullptr || !takeOutput(out.get(), outLen, result)) {
        vrxcli::setMessage(msgBuf, vrxcli::kMsgFailure);
        return vrxcli::kCodeFailed;
    }
    return 0;
}

} // namespace

extern "C" {

int encryptString(VRX::String &input, VRX::String &result, char **msgBuf)
{
    VRXCLI_TRACE_RESULT("encryptString");
    try {
        const char *selector = cipherSelector();
        int libraryRc = 0;
        const int rc = runCipher(
            input, result, msgBuf,
            [selector](const char *in, int inLen, char **out, int *outLen) {
                return CRY_Encrypt(in, inLen, out, outLen, selector, selector);
            },
            &libraryRc);
        if (libraryRc != 0)
            VRXCLI_ERROR("ERROR - CRY_Encrypt returned [%d]", libraryRc);
        VRXCLI_RETURN(rc);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, nullptr);
    }
}

int decryptString(VRX::String &input, VRX::String &result, char **msgBuf)
{
    VRXCLI_TRACE_RESULT("decryptString");
    try {
        int libraryRc = 0;
        const int rc = runCipher(input, result, msgBuf, CRY_Decrypt, &libraryRc);
        if (libraryRc != 0)
            VRXCLI_ERROR("ERROR - CRY_Decrypt returned [%d]", libraryRc);
        VRXCLI_RETURN(rc);
    } catch (const std::bad_alloc &) {
        VRXCLI_RETURN_OUT_OF_MEMORY(msgBuf, nullptr);
    }
}

} // extern "C"
