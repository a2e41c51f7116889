// The pairing's password-authenticated key exchange, CPace over X25519 with SHA-512
// (docs/bridge-protocol.md, "Pairing"): the generator from the code, the origin and the
// session id, the shares, the agreed point, the intermediate session key, and the keys and tags
// of the confirmation. libgcrypt does the scalar multiplications and the field arithmetic of the
// Elligator 2 map; CNG's HMAC and HKDF derive the rest. Every function answers false (or an
// empty string) when a primitive fails, and never throws.
#pragma once

#include <initializer_list>
#include <string>

namespace companion {
namespace cpace {

constexpr size_t kPointBytes = 32;
constexpr size_t kScalarBytes = 32;
constexpr size_t kSidBytes = 16;
constexpr size_t kTagBytes = 32;

// The associated data of each end, in the session key's transcript.
extern const char kPageData[];
extern const char kCompanionData[];

// lv_cat of the parts: each with its length in front (LEB128).
std::string lengthValues(std::initializer_list<std::string> parts);
// The generator of the session: the Elligator 2 map of SHA-512(DSI, code, padding, origin, sid).
bool generator(const std::string& code, const std::string& origin, const std::string& sid, std::string* point);
// A fresh scalar from the system random generator.
bool randomScalar(std::string* scalar);
// X25519(scalar, point), the scalar clamped and the point's top bit cleared as RFC 7748 says.
bool multiply(const std::string& scalar, const std::string& point, std::string* out);
// The agreed point with the peer's share; false when it is all zeros (a share of low order,
// which every party could compute without the code).
bool secret(const std::string& scalar, const std::string& peerShare, std::string* point);
// ISK = SHA-512(lv_cat("CPace255_ISK", sid, K) || lv_cat(Ya, ADa) || lv_cat(Yb, ADb)).
// The pairing's ADa and ADb are kPageData and kCompanionData.
std::string sessionKey(const std::string& sid, const std::string& secretPoint, const std::string& pageShare,
                       const std::string& pageData, const std::string& companionShare, const std::string& companionData);

// What both ends derive from the session key (HKDF-SHA256, salt = sid).
struct Keys {
    std::string confirmPage;
    std::string confirmCompanion;
    std::string pairing;
};
bool deriveKeys(const std::string& sessionKey, const std::string& sid, Keys* keys);
// Ta = HMAC(confirm page, Ya || Yb); Tb = HMAC(confirm companion, Yb || Ya).
std::string pageTag(const Keys& keys, const std::string& pageShare, const std::string& companionShare);
std::string companionTag(const Keys& keys, const std::string& pageShare, const std::string& companionShare);

// Six digits, uniform over 000000-999999 (whole 32-bit draws, those of the last partial range refused).
bool randomCode(std::string* code);

}  // namespace cpace
}  // namespace companion
