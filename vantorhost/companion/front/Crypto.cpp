// Random bytes, hashes, HMAC, HKDF and AES-GCM through Windows' CNG.
#include "vantorhost/companion/front/Crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace companion {
namespace crypto {

namespace {

// Wraps CNG so that callers pass and get plain byte strings, with failure told by false or an
// empty string. Hashing and HMAC share digest, and hkdf is built on hmacSha256; sealing and
// opening share gcm. The shared state is three algorithm providers, each opened at first use and
// kept, while hash and key objects live for one call. sameBytes and the base64 pair use no CNG at
// all.
bool succeeded(NTSTATUS status) { return status >= 0; }

// CNG's parameters are not const even for input, hence the cast. It also serves for output, but
// then the string must be a non-const one already sized for the result.
UCHAR* bytes(const std::string& text) { return reinterpret_cast<UCHAR*>(const_cast<char*>(text.data())); }

// A provider opened once for the life of the process; CNG's handles are safe across threads.
BCRYPT_ALG_HANDLE provider(LPCWSTR algorithm, ULONG flags) {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!succeeded(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, flags))) return nullptr;
    return handle;
}

BCRYPT_ALG_HANDLE hashProvider() {
    // The static keeps a failed open too: the handle stays null and digest answers an empty string
    // from then on.
    static BCRYPT_ALG_HANDLE handle = provider(BCRYPT_SHA256_ALGORITHM, 0);
    return handle;
}

BCRYPT_ALG_HANDLE hmacProvider() {
    // CNG takes a key for a hash object only when the provider was opened with the HMAC flag, so
    // HMAC needs a handle apart from plain SHA-256.
    static BCRYPT_ALG_HANDLE handle = provider(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    return handle;
}

BCRYPT_ALG_HANDLE gcmProvider() {
    static BCRYPT_ALG_HANDLE handle = [] {
        BCRYPT_ALG_HANDLE aes = provider(BCRYPT_AES_ALGORITHM, 0);
        // The chaining mode is set on the provider before any key is made from it, and the keys
        // inherit it. If it cannot be set, the provider is closed and null is kept, so gcm refuses
        // instead of working in another mode.
        if (aes && !succeeded(BCryptSetProperty(aes, BCRYPT_CHAINING_MODE, (PUCHAR)BCRYPT_CHAIN_MODE_GCM,
                                                sizeof(BCRYPT_CHAIN_MODE_GCM), 0))) {
            BCryptCloseAlgorithmProvider(aes, 0);
            return BCRYPT_ALG_HANDLE(nullptr);
        }
        return aes;
    }();
    return handle;
}

std::string digest(BCRYPT_ALG_HANDLE algorithm, const std::string& key, const std::string& data) {
    if (!algorithm) return std::string();
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, key.empty() ? nullptr : bytes(key),
                                    static_cast<ULONG>(key.size()), 0))) {
        return std::string();
    }
    // 32 bytes is SHA-256's output, for the plain hash and HMAC alike.
    std::string out(32, '\0');
    const bool ok = succeeded(BCryptHashData(hash, bytes(data), static_cast<ULONG>(data.size()), 0)) &&
                    succeeded(BCryptFinishHash(hash, bytes(out), 32, 0));
    // The hash object is destroyed before the result is looked at, so a failure does not leak it.
    BCryptDestroyHash(hash);
    return ok ? out : std::string();
}

// One AES-256-GCM operation with a key object made for it.
bool gcm(bool seal, const std::string& key, const std::string& nonce, const std::string& in, std::string* out) {
    BCRYPT_ALG_HANDLE aes = gcmProvider();
    if (!aes || key.size() != kKeyBytes || nonce.size() != kNonceBytes) return false;
    // Sealed data is the ciphertext followed by the tag. An input of exactly the tag's length is
    // valid and opens to an empty text; a shorter one would make the subtraction below wrap
    // around.
    if (!seal && in.size() < kTagBytes) return false;
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (!succeeded(BCryptGenerateSymmetricKey(aes, &handle, nullptr, 0, bytes(key), kKeyBytes, 0))) return false;
    const size_t textBytes = seal ? in.size() : in.size() - kTagBytes;
    std::string text(textBytes, '\0');
    // When sealing, CNG writes the tag into this buffer; when opening, it holds the tag cut from
    // the end of the input, for CNG to compare.
    std::string tag = seal ? std::string(kTagBytes, '\0') : in.substr(textBytes);
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    // The macro fills in the structure's size and version, which CNG checks, and clears the rest,
    // so no additional data is authenticated.
    BCRYPT_INIT_AUTH_MODE_INFO(info);
    info.pbNonce = bytes(nonce);
    info.cbNonce = kNonceBytes;
    info.pbTag = bytes(tag);
    info.cbTag = kTagBytes;
    ULONG written = 0;
    // CNG wants a buffer even for an empty text.
    UCHAR none = 0;
    UCHAR* input = textBytes ? bytes(in) : &none;
    UCHAR* output = textBytes ? bytes(text) : &none;
    const NTSTATUS status =
        seal ? BCryptEncrypt(handle, input, static_cast<ULONG>(textBytes), &info, nullptr, 0, output,
                             static_cast<ULONG>(textBytes), &written, 0)
             : BCryptDecrypt(handle, input, static_cast<ULONG>(textBytes), &info, nullptr, 0, output,
                             static_cast<ULONG>(textBytes), &written, 0);
    BCryptDestroyKey(handle);
    // A tag that does not match shows up as a failed status. The caller's string is assigned only
    // after this check, so unauthenticated plaintext never reaches it.
    if (!succeeded(status) || written != textBytes) return false;
    *out = seal ? text + tag : text;
    return true;
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// A count of 0 succeeds with an empty string and no call to CNG. The system-preferred flag
// requires the null algorithm handle. After a false answer the contents are not random and must
// not be used.
bool randomBytes(size_t count, std::string* out) {
    out->assign(count, '\0');
    return count == 0 ||
           succeeded(BCryptGenRandom(nullptr, bytes(*out), static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

std::string sha256(const std::string& data) { return digest(hashProvider(), std::string(), data); }

std::string hmacSha256(const std::string& key, const std::string& data) {
    // CNG refuses an empty HMAC key; HMAC pads every key to the block with zeros, so one zero byte is the same key.
    return digest(hmacProvider(), key.empty() ? std::string(1, '\0') : key, data);
}

std::string hkdf(const std::string& secret, const std::string& salt, const std::string& info, size_t length) {
    // The block counter is a single byte starting at 1, so 255 blocks of 32 bytes, 8160 in all, is
    // the most HKDF can give.
    if (length > 255 * 32) return std::string();
    // The extract step: the salt is the HMAC key and the secret is the data. A missing salt counts
    // as 32 zero bytes.
    const std::string pseudoRandom = hmacSha256(salt.empty() ? std::string(32, '\0') : salt, secret);
    if (pseudoRandom.empty()) return std::string();
    std::string out;
    std::string block;
    for (unsigned char counter = 1; out.size() < length; ++counter) {
        // Each block is chained to the one before; the first has an empty predecessor. For a
        // length of 40 two blocks are made, 64 bytes, and the resize below cuts them to 40.
        block = hmacSha256(pseudoRandom, block + info + static_cast<char>(counter));
        if (block.empty()) return std::string();
        out += block;
    }
    out.resize(length);
    return out;
}

// The caller must never use a nonce twice under one key: GCM then loses both its secrecy and its
// authentication.
bool sealGcm(const std::string& key, const std::string& nonce, const std::string& plain, std::string* sealed) {
    return gcm(true, key, nonce, plain, sealed);
}

bool openGcm(const std::string& key, const std::string& nonce, const std::string& sealed, std::string* plain) {
    return gcm(false, key, nonce, sealed, plain);
}

bool sameBytes(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    // Differences are gathered over the full length, so the loop's work does not depend on where
    // the first one lies. Only unequal lengths return early.
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::string base64(const std::string& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (size_t i = 0; i < data.size(); i += 3) {
        const size_t left = data.size() - i;
        // Three bytes make 24 bits, read as four 6-bit indexes, with missing bytes as zero. For
        // the single byte 4d the indexes are 19 and 16, and the result is "TQ==".
        uint32_t group = static_cast<unsigned char>(data[i]) << 16;
        if (left > 1) group |= static_cast<unsigned char>(data[i + 1]) << 8;
        if (left > 2) group |= static_cast<unsigned char>(data[i + 2]);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

bool unbase64(const std::string& text, std::string* out) {
    // Unpadded text is refused unless its length happens to be a multiple of 4; empty text is
    // valid and gives empty data.
    if (text.size() % 4 != 0) return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t group = 0;
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            int value = -1;
            // An equals sign counts only in the last two places of the last group. Once one was
            // seen, any other character keeps the value -1 and the text is refused.
            if (c == '=' && j >= 2 && i + 4 == text.size()) {
                ++padding;
                value = 0;
            } else if (padding == 0) {
                for (int k = 0; k < 64; ++k) {
                    if (kAlphabet[k] == c) value = k;
                }
            }
            if (value < 0) return false;
            group = group << 6 | static_cast<uint32_t>(value);
        }
        if (padding == 1 && text[i + 3] != '=') return false;
        // Each padding sign drops one byte: "TQ==" gives only 4d. A refusal in a later group
        // leaves the bytes already decoded in the output, so it counts only when the answer is
        // true.
        out->push_back(static_cast<char>(group >> 16));
        if (padding < 2) out->push_back(static_cast<char>(group >> 8 & 0xff));
        if (padding < 1) out->push_back(static_cast<char>(group & 0xff));
    }
    return true;
}

}  // namespace crypto
}  // namespace companion
