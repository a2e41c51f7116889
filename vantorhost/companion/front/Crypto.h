// The companion's cryptography, from Windows' own CNG: the system random
// generator, SHA-256, HMAC-SHA256, HKDF (RFC 5869, built from the HMAC) and
// AES-256-GCM. Bytes are std::string throughout; every function answers false
// (or an empty string) when CNG refuses, and never throws.
#pragma once

#include <cstdint>
#include <string>

namespace companion {
namespace crypto {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;  // AES-GCM
constexpr size_t kTagBytes = 16;

bool randomBytes(size_t count, std::string* out);
std::string sha256(const std::string& data);
std::string hmacSha256(const std::string& key, const std::string& data);
// `length` bytes (at most 255 * 32) of output keying material.
std::string hkdf(const std::string& secret, const std::string& salt, const std::string& info, size_t length);

// Ciphertext followed by its 16-byte tag.
bool sealGcm(const std::string& key, const std::string& nonce, const std::string& plain, std::string* sealed);
// False when the tag does not match (an altered frame, a wrong key or nonce).
bool openGcm(const std::string& key, const std::string& nonce, const std::string& sealed, std::string* plain);

// Compares without an early exit, so that the time taken says nothing about where two proofs differ.
bool sameBytes(const std::string& a, const std::string& b);

std::string base64(const std::string& bytes);
// False for anything but standard base64 with padding.
bool unbase64(const std::string& text, std::string* bytes);

}  // namespace crypto
}  // namespace companion
