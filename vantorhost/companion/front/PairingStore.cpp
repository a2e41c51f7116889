// The paired origins and their keys, sealed for the user in the registry.
#include "vantorhost/companion/front/PairingStore.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>

#include "vantorhost/companion/front/Crypto.h"

namespace companion {
namespace pairings {

namespace {

// Stores each pairing as one binary registry value under the current user, named by a random ID in
// hex and sealed with the Windows data protection API. add() makes room among the origin's older
// pairings, packs key, time and origin into one string, seals it and writes it. find() reverses
// this for one ID and gives the key back, while list() does so for all of them and strips the
// keys. Plain copies are overwritten once used, and each function opens and closes the registry
// key itself.
const char kKey[] = "Software\\vantorplug\\Pairings";
// 16 random bytes become the 32 hex digits that isKeyId() demands.
const size_t kIdBytes = 16;
// readValue() turns down a larger value before any memory is set aside for it.
const size_t kMostSealedBytes = 4096;

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Accepts just what hex() writes, lower case included. It guards lookups by a given ID and also
// leaves foreign values in the registry key out of the list.
bool isKeyId(const std::string& text) {
    if (text.size() != 2 * kIdBytes) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The data can be unsealed only under the same Windows account. The flag makes the call fail
// instead of showing a prompt. Windows allocates the output, which must go back through LocalFree.
bool seal(const std::string& plain, std::string* sealed) {
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"vantorplug pairing", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return false;
    }
    sealed->assign(reinterpret_cast<char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool unseal(const std::string& sealed, std::string* plain) {
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
    plain->assign(reinterpret_cast<char*>(out.pbData), out.cbData);
    // The buffer holds the pairing's key in plain form, so it is overwritten before it is freed.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

// Sealed layout: key (32 bytes), FILETIME (8 bytes, little-endian), origin.
bool decode(const std::string& keyId, const std::string& plain, Pairing* pairing) {
    // With a 32-byte key this needs at least 41 bytes, so a record without an origin is rejected.
    // Nothing is written to `pairing` before this check.
    if (plain.size() <= crypto::kKeyBytes + 8) return false;
    pairing->keyId = keyId;
    pairing->key = plain.substr(0, crypto::kKeyBytes);
    uint64_t created = 0;
    // Goes from the highest byte down, undoing the low-byte-first order add() writes: bytes 01 02
    // followed by zeros give 0x0201, which is 513.
    for (int i = 7; i >= 0; --i) created = created << 8 | static_cast<unsigned char>(plain[crypto::kKeyBytes + i]);
    pairing->created = created;
    pairing->origin = plain.substr(crypto::kKeyBytes + 8);
    return true;
}

// Null stands for any failure, a key that does not exist included. The caller closes what it gets.
HKEY openStore(REGSAM access, bool create) {
    HKEY key = nullptr;
    const LONG status = create ? RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, access, nullptr, &key, nullptr)
                               : RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, access, &key);
    return status == ERROR_SUCCESS ? key : nullptr;
}

// Asks for type and size first, then for the data. Anything but a non-empty binary value within
// the limit is refused.
bool readValue(HKEY key, const std::string& name, std::string* data) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY ||
        size == 0 || size > kMostSealedBytes) {
        return false;
    }
    data->assign(size, '\0');
    // The second call sets `size` to what was really read, and the string is cut to that in case
    // the value shrank in between.
    return RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&(*data)[0]), &size) ==
               ERROR_SUCCESS &&
           (data->resize(size), true);
}

std::vector<std::string> valueNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        // Room enough for the 32 digits of an ID and its terminator. A longer name makes the call
        // fail and is passed over, as it cannot be one of ours.
        char name[64];
        DWORD length = sizeof name;
        const LONG status = RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status == ERROR_SUCCESS && isKeyId(name)) names.push_back(name);
    }
    return names;
}

}  // namespace

bool add(const std::string& origin, const std::string& key, std::string* keyId, std::string* error) {
    std::vector<Pairing> same;
    // list() returns the oldest first and `same` keeps that order, which the deletion below
    // depends on.
    for (const Pairing& pairing : list()) {
        if (sameOrigin(pairing.origin, origin)) same.push_back(pairing);
    }
    if (same.size() >= kMaxPairingsPerOrigin) {
        HKEY store = openStore(KEY_SET_VALUE, false);
        if (store) {
            // Leaves one place free for the new pairing. If the limit were 3 and 5 were stored, i
            // = 0, 1 and 2 would delete the three oldest and leave 2.
            for (size_t i = 0; i + kMaxPairingsPerOrigin <= same.size(); ++i) RegDeleteValueA(store, same[i].keyId.c_str());
            RegCloseKey(store);
        }
    }
    HKEY store = openStore(KEY_QUERY_VALUE | KEY_SET_VALUE, true);
    if (!store) {
        *error = "the pairings cannot be written to HKCU\\Software\\vantorplug\\Pairings";
        return false;
    }
    bool ok = false;
    std::string id;
    std::string sealed;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t created = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    std::string plain = key;
    // Low byte first, as decode() expects; both must change together, or stored pairings can no
    // longer be read.
    for (int i = 0; i < 8; ++i) plain += static_cast<char>(created >> (8 * i) & 0xff);
    plain += origin;
    // Counted after the origin's oldest pairings were removed, so a user at the overall limit can
    // still renew an origin that was at its own limit.
    if (valueNames(store).size() >= kMaxPairings) {
        *error = "this user has " + std::to_string(kMaxPairings) + " pairings, the most there may be: remove some with --unpair ORIGIN";
    } else if (key.size() != crypto::kKeyBytes || !crypto::randomBytes(kIdBytes, &id)) {
        *error = "no key ID could be made";
    } else if (!seal(plain, &sealed)) {
        *error = "the key could not be sealed for this user (CryptProtectData failed)";
    } else {
        *keyId = hex(id);
        ok = RegSetValueExA(store, keyId->c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(sealed.data()),
                            static_cast<DWORD>(sealed.size())) == ERROR_SUCCESS;
        if (!ok) *error = "the pairing could not be written to the registry";
    }
    // Reached on success and failure alike, since the plain text holds the key. It has at least
    // the 8 time bytes, so taking the address of its first character is valid.
    SecureZeroMemory(&plain[0], plain.size());
    RegCloseKey(store);
    return ok;
}

// The ID is checked before the registry is touched. `pairing` is filled only if reading, unsealing
// and decoding all succeed, and then includes the key.
bool find(const std::string& keyId, Pairing* pairing) {
    if (!isKeyId(keyId)) return false;
    HKEY store = openStore(KEY_QUERY_VALUE, false);
    if (!store) return false;
    std::string sealed;
    std::string plain;
    const bool found = readValue(store, keyId, &sealed) && unseal(sealed, &plain) && decode(keyId, plain, pairing);
    // After a failed read or unseal there is nothing to wipe, and an empty string has no first
    // character to overwrite.
    if (!plain.empty()) SecureZeroMemory(&plain[0], plain.size());
    RegCloseKey(store);
    return found;
}

// Values that cannot be read, unsealed or decoded are left out without an error, so the list can
// be shorter than the count of stored names.
std::vector<Pairing> list() {
    std::vector<Pairing> all;
    HKEY store = openStore(KEY_QUERY_VALUE, false);
    if (!store) return all;
    for (const std::string& name : valueNames(store)) {
        std::string sealed;
        std::string plain;
        Pairing pairing;
        if (readValue(store, name, &sealed) && unseal(sealed, &plain) && decode(name, plain, &pairing)) {
            // Wiped before the copy into the list, so callers get ID, origin and time but no key;
            // find() is the way to that.
            SecureZeroMemory(&pairing.key[0], pairing.key.size());
            pairing.key.clear();
            all.push_back(pairing);
        }
        if (!plain.empty()) SecureZeroMemory(&plain[0], plain.size());
    }
    RegCloseKey(store);
    std::sort(all.begin(), all.end(), [](const Pairing& a, const Pairing& b) { return a.created < b.created; });
    return all;
}

int removeOrigin(const std::string& origin) {
    // The list is complete before the first deletion, because removing values during an
    // enumeration shifts the indexes and would skip some.
    const std::vector<Pairing> all = list();
    HKEY store = openStore(KEY_SET_VALUE, false);
    if (!store) return 0;
    int removed = 0;
    for (const Pairing& pairing : all) {
        // Only deletions that succeeded are counted, so 0 can mean no match or a store that could
        // not be opened for writing.
        if (sameOrigin(pairing.origin, origin) && RegDeleteValueA(store, pairing.keyId.c_str()) == ERROR_SUCCESS) {
            ++removed;
        }
    }
    RegCloseKey(store);
    return removed;
}

// Converts from UTC to the local time of this machine, for display only; a time Windows cannot
// convert gives a fixed text instead.
std::string dateText(uint64_t filetime) {
    FILETIME utc{static_cast<DWORD>(filetime), static_cast<DWORD>(filetime >> 32)};
    FILETIME local;
    SYSTEMTIME time{};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time)) return "an unknown date";
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
                  time.wMinute);
    return text;
}

// Ignores the case of ASCII letters only. add() and removeOrigin() both use it, so the limit and
// the removal agree on what one origin is.
bool sameOrigin(const std::string& a, const std::string& b) {
    return lower(a) == lower(b);
}

std::string describe(const Pairing& pairing) {
    return pairing.origin + "  paired " + dateText(pairing.created);
}

}  // namespace pairings
}  // namespace companion
