// The pages paired with this user's companion, kept in the user's own profile:
// one value per pairing under HKCU\Software\vantorplug\Pairings, named by the
// pairing's key ID, whose data (the key, the origin and the date) is sealed
// with DPAPI (CryptProtectData) for this user's logon. HKCU is readable by the
// user (and administrators) only; the seal keeps the keys from an
// administrator's copy of the hive or a backup as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace companion {

// Pairings one user may hold: a browser profile per origin, many origins.
constexpr size_t kMaxPairings = 256;
// Browser profiles of one origin: a new pairing beyond these replaces the origin's oldest.
constexpr size_t kMaxPairingsPerOrigin = 16;

struct Pairing {
    std::string keyId;   // 32 hexadecimal digits, as the page names it
    std::string origin;
    std::string key;     // 32 bytes; empty in listings
    uint64_t created = 0;  // FILETIME
};

namespace pairings {

// A new pairing of `origin` with `key`; answers its key ID, or false with a reason.
bool add(const std::string& origin, const std::string& key, std::string* keyId, std::string* error);
// The pairing of `keyId` with its key; false when there is none (or it cannot be unsealed).
bool find(const std::string& keyId, Pairing* pairing);
// Every pairing, oldest first, without keys.
std::vector<Pairing> list();
// Removes every pairing of `origin` (compared without regard to ASCII case); answers how many.
int removeOrigin(const std::string& origin);
// "2026-01-31 14:05" in local time.
std::string dateText(uint64_t filetime);
// Origins compare without regard to ASCII case, as the store keeps and removes them.
bool sameOrigin(const std::string& a, const std::string& b);
// "https://nvr.example.com  paired 2026-01-31 14:05": a pairing as the operator sees it listed.
std::string describe(const Pairing& pairing);

}  // namespace pairings
}  // namespace companion
