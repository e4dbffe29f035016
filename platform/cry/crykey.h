// The key of the default selector: 32 random bytes in a key file of the user's.
//
// The file is named by HX_CRY_KEYFILE, else $XDG_CONFIG_HOME/hx/cry.key, else
// ~/.config/hx/cry.key. It must be a regular file (not a link to one) of exactly 32 bytes,
// owned by the effective user, that neither group nor others may read or write, in a
// directory of the user's (or root's) that neither group nor others may write; anything else
// is refused, and no key is made in such a directory.
#ifndef PLATFORM_CRY_CRYKEY_H
#define PLATFORM_CRY_CRYKEY_H

#include <string>

#include "platform/cry/crylibcrypto.h"
#include "platform/cry/crysecret.h"

namespace cry
{

using Key = SecretBytes<32>;

// How loadKey treats a key file that does not exist yet.
enum class WhenAbsent {
    kCreate, // make a fresh random key (mode 0600, missing directories 0700)
    kFail
};

// The key file's path from the environment; false when no path can be formed (no
// HX_CRY_KEYFILE, no configuration directory and no home directory).
bool keyFilePath(std::string &path);

// Reads the key into `key`. True on success; on failure `key` holds no key material.
// Random bytes for a new key come from `crypto`.
bool loadKey(const LibCrypto &crypto, Key &key, WhenAbsent whenAbsent);

} // namespace cry

#endif // PLATFORM_CRY_CRYKEY_H
