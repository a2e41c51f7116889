// CPace over X25519 with SHA-512: libgcrypt's multiplication and MPI field arithmetic, CNG's HMAC and HKDF.
#include "vantorhost/companion/front/Cpace.h"

#include <windows.h>

#include <gcrypt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "vantorhost/companion/front/Crypto.h"

namespace companion {
namespace cpace {

// Turns a short pairing code into a shared key without the code itself being part of a message.
// The data runs in one chain: generator hashes the code, origin and session id to a curve point,
// multiply makes a share from that point and a random scalar, and secret combines the own scalar
// with the peer's share. sessionKey then hashes the agreed point with both shares, and deriveKeys
// splits the result into the keys that pageTag and companionTag use. The only state kept between
// calls is libgcrypt's one-time initialization in ready.
const char kPageData[] = "vantorplug page";
const char kCompanionData[] = "vantorplug companion";

namespace {

// Both domain strings are hashed into the protocol's results, so a change to either breaks
// agreement with a peer that keeps the old one.
const char kGeneratorDomain[] = "CPace255";
const char kSessionKeyDomain[] = "CPace255_ISK";
constexpr size_t kHashBlockBytes = 128;  // SHA-512's input block

// libgcrypt wants its version check before other calls and the finished mark last. The static
// initializer runs once even when threads race here. elligator2 does not call this itself:
// generator reaches it only after sha512 has succeeded.
bool ready() {
    static const bool initialized = [] {
        if (!gcry_check_version(GCRYPT_VERSION)) return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return initialized;
}

std::string sha512(const std::string& data) {
    if (!ready()) return std::string();
    std::string digest(64, '\0');
    gcry_md_hash_buffer(GCRY_MD_SHA512, &digest[0], data.data(), data.size());
    return digest;
}

// Seven bits per byte, lowest group first, the top bit set while more follow. 300 becomes ac 02:
// 300 & 7f is 2c, marked to ac, and 300 >> 7 is 2. The do loop gives length 0 its one byte 00.
std::string lengthPrefix(size_t length) {
    std::string out;
    do {
        unsigned char low = static_cast<unsigned char>(length & 0x7f);
        length >>= 7;
        if (length) low |= 0x80;
        out += static_cast<char>(low);
    } while (length);
    return out;
}

// SecureZeroMemory is not optimized away, as a plain memset before clear could be.
void wipe(std::string& secret) {
    if (!secret.empty()) SecureZeroMemory(&secret[0], secret.size());
    secret.clear();
}

// A field element of GF(2^255 - 19), released with its scope.
struct Number {
    gcry_mpi_t value = gcry_mpi_new(256);
    Number() = default;
    explicit Number(unsigned long small) { gcry_mpi_set_ui(value, small); }
    ~Number() { gcry_mpi_release(value); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
};

// Little-endian bytes (RFC 7748's encoding) to a number and back.
bool fromLittleEndian(const std::string& bytes, Number* out) {
    // libgcrypt's unsigned format is big-endian, hence the reversal.
    std::string big(bytes.rbegin(), bytes.rend());
    gcry_mpi_t scanned = nullptr;
    if (gcry_mpi_scan(&scanned, GCRYMPI_FMT_USG, big.data(), big.size(), nullptr) != 0) return false;
    // The scan allocates a new MPI; its value is copied into the one the caller owns and the
    // scanned one is released.
    gcry_mpi_set(out->value, scanned);
    gcry_mpi_release(scanned);
    return true;
}

bool toLittleEndian(const Number& number, std::string* out) {
    unsigned char big[kPointBytes] = {};
    size_t written = 0;
    if (gcry_mpi_print(GCRYMPI_FMT_USG, big, sizeof big, &written, number.value) != 0 || written > kPointBytes) return false;
    // The zero fill supplies the high bytes that the print left out: 258 prints as 01 02 and comes
    // out as 02 01 followed by 30 zeros.
    out->assign(kPointBytes, '\0');
    // Printed without leading zeros: the least significant byte is the last one written.
    for (size_t i = 0; i < written; ++i) (*out)[i] = static_cast<char>(big[written - 1 - i]);
    return true;
}

// Elligator 2 onto Curve25519 (A = 486662, non-square Z = 2): v = -A / (1 + Z r^2),
// e = legendre(v^3 + A v^2 + v), u = e v - (1 - e) A / 2.
bool elligator2(const std::string& field, std::string* point) {
    // p = 2^255 - 19, built by shifting 1 left by 255 bits and subtracting 19.
    Number prime;
    gcry_mpi_set_ui(prime.value, 1);
    gcry_mpi_mul_2exp(prime.value, prime.value, 255);
    gcry_mpi_sub_ui(prime.value, prime.value, 19);
    Number r;
    if (!fromLittleEndian(field, &r)) return false;
    // A 255-bit input can still be p or above; 2^255 - 18, for one, reduces to 1.
    gcry_mpi_mod(r.value, r.value, prime.value);
    Number a(486662), one(1), two(2), zero(0);

    Number denominator;  // 1 + 2 r^2
    gcry_mpi_mulm(denominator.value, r.value, r.value, prime.value);
    gcry_mpi_mulm(denominator.value, denominator.value, two.value, prime.value);
    gcry_mpi_addm(denominator.value, denominator.value, one.value, prime.value);
    Number inverse;
    // The denominator has an inverse for every r: it would be zero only if r^2 = -1/2, and modulo
    // this p, -1 is a square and 2 is not.
    if (!gcry_mpi_invm(inverse.value, denominator.value, prime.value)) return false;
    Number v;
    gcry_mpi_mulm(v.value, a.value, inverse.value, prime.value);
    gcry_mpi_subm(v.value, zero.value, v.value, prime.value);

    Number curve;  // v^3 + A v^2 + v = v (v (v + A) + 1)
    gcry_mpi_addm(curve.value, v.value, a.value, prime.value);
    gcry_mpi_mulm(curve.value, curve.value, v.value, prime.value);
    gcry_mpi_addm(curve.value, curve.value, one.value, prime.value);
    gcry_mpi_mulm(curve.value, curve.value, v.value, prime.value);
    Number half;  // (p - 1) / 2
    gcry_mpi_sub_ui(half.value, prime.value, 1);
    gcry_mpi_rshift(half.value, half.value, 1);
    Number legendre;  // 1, p - 1 or 0
    // Euler's criterion: a square raised to (p - 1) / 2 gives 1, a non-square gives p - 1, which
    // acts as -1 in the modular steps below.
    gcry_mpi_powm(legendre.value, curve.value, half.value, prime.value);

    Number halfA;  // A / 2
    Number inverseTwo;
    if (!gcry_mpi_invm(inverseTwo.value, two.value, prime.value)) return false;
    gcry_mpi_mulm(halfA.value, a.value, inverseTwo.value, prime.value);
    Number u;
    // Both cases go through the same arithmetic without a branch. With e = 1 the rest is 0 and u =
    // v; with e = -1 the rest is 2 * A / 2 = A and u = -v - A.
    gcry_mpi_mulm(u.value, legendre.value, v.value, prime.value);
    Number rest;
    gcry_mpi_subm(rest.value, one.value, legendre.value, prime.value);
    gcry_mpi_mulm(rest.value, rest.value, halfA.value, prime.value);
    gcry_mpi_subm(u.value, u.value, rest.value, prime.value);
    return toLittleEndian(u, point);
}

}  // namespace

// The lengths keep the borders between parts: "a", "bc" and "ab", "c" would join to the same bytes
// without them. An empty part still adds its 00.
std::string lengthValues(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& part : parts) out += lengthPrefix(part.size()) + part;
    return out;
}

bool generator(const std::string& code, const std::string& origin, const std::string& sid, std::string* point) {
    // The padding fills the first hash block, so the origin and sid start in the second. The 1 is
    // the padding's own length byte. For a six-digit code: 1 + 7 + 9 = 17 bytes used, 111 of
    // padding, 128 in all.
    const size_t used = 1 + lengthValues({code}).size() + lengthValues({kGeneratorDomain}).size();
    const std::string padding(used < kHashBlockBytes ? kHashBlockBytes - used : 0, '\0');
    std::string hashed = sha512(lengthValues({kGeneratorDomain, code, padding, origin, sid}));
    if (hashed.size() != 64) return false;
    hashed.resize(kPointBytes);
    hashed[31] = static_cast<char>(hashed[31] & 0x7f);  // a field element of 255 bits
    const bool mapped = elligator2(hashed, point);
    wipe(hashed);
    return mapped;
}

// The scalar is raw random bytes; multiply clamps its own copy at each use.
bool randomScalar(std::string* scalar) {
    return crypto::randomBytes(kScalarBytes, scalar);
}

bool multiply(const std::string& scalar, const std::string& point, std::string* out) {
    if (!ready() || scalar.size() != kScalarBytes || point.size() != kPointBytes) return false;
    unsigned char clamped[kScalarBytes];
    std::copy(scalar.begin(), scalar.end(), clamped);
    // Clearing the low three bits makes the scalar a multiple of 8, the curve's cofactor, which
    // sends low-order points to zero for secret to detect. In the last byte the top bit is cleared
    // and the next one set, so ff becomes 7f and 00 becomes 40.
    clamped[0] &= 248;
    clamped[31] = static_cast<unsigned char>((clamped[31] & 127) | 64);
    unsigned char u[kPointBytes];
    std::copy(point.begin(), point.end(), u);
    u[31] &= 0x7f;
    unsigned char result[kPointBytes];
    const bool multiplied = gcry_ecc_mul_point(GCRY_ECC_CURVE25519, result, clamped, u) == 0;
    SecureZeroMemory(clamped, sizeof clamped);
    if (!multiplied) return false;
    out->assign(reinterpret_cast<char*>(result), sizeof result);
    SecureZeroMemory(result, sizeof result);
    return true;
}

bool secret(const std::string& scalar, const std::string& peerShare, std::string* point) {
    if (!multiply(scalar, peerShare, point)) return false;
    // All bytes are joined with OR before the one test, so the loop does not stop at the first
    // nonzero byte. An all-zero point is cleared and refused.
    unsigned char any = 0;
    for (char c : *point) any |= static_cast<unsigned char>(c);
    if (any != 0) return true;
    point->clear();
    return false;
}

std::string sessionKey(const std::string& sid, const std::string& secretPoint, const std::string& pageShare,
                       const std::string& pageData, const std::string& companionShare, const std::string& companionData) {
    // The page's share and data come first whichever end computes this; swapping them at one end
    // would give the two ends different keys.
    std::string transcript = lengthValues({kSessionKeyDomain, sid, secretPoint}) + lengthValues({pageShare, pageData}) +
                             lengthValues({companionShare, companionData});
    std::string key = sha512(transcript);
    // The transcript contains the secret point, so it is wiped once hashed.
    wipe(transcript);
    return key;
}

bool deriveKeys(const std::string& sessionKey, const std::string& sid, Keys* keys) {
    // The different info labels make three separate keys from one secret. hkdf answers an empty
    // string on failure, which the size checks below catch; the keys then must not be used.
    keys->confirmPage = crypto::hkdf(sessionKey, sid, "vantorplug confirm page", crypto::kKeyBytes);
    keys->confirmCompanion = crypto::hkdf(sessionKey, sid, "vantorplug confirm companion", crypto::kKeyBytes);
    keys->pairing = crypto::hkdf(sessionKey, sid, "vantorplug pairing key", crypto::kKeyBytes);
    return keys->confirmPage.size() == crypto::kKeyBytes && keys->confirmCompanion.size() == crypto::kKeyBytes &&
           keys->pairing.size() == crypto::kKeyBytes;
}

std::string pageTag(const Keys& keys, const std::string& pageShare, const std::string& companionShare) {
    return crypto::hmacSha256(keys.confirmPage, pageShare + companionShare);
}

// The shares are in the opposite order to pageTag and the key is another one, so one end's tag
// does not pass as the other's.
std::string companionTag(const Keys& keys, const std::string& pageShare, const std::string& companionShare) {
    return crypto::hmacSha256(keys.confirmCompanion, companionShare + pageShare);
}

bool randomCode(std::string* code) {
    // 2^32 is 4294967296, so the top 967296 values are drawn again. Without that, codes from
    // 000000 to 967295 would come up slightly more often.
    const uint32_t limit = 4294000000u;  // 4294 whole runs of 10^6 below 2^32
    for (;;) {
        std::string bytes;
        if (!crypto::randomBytes(4, &bytes)) return false;
        uint32_t number = 0;
        // The cast to unsigned char keeps a byte of 80 or more from being sign-extended over the
        // bits already gathered.
        for (char c : bytes) number = number << 8 | static_cast<unsigned char>(c);
        if (number >= limit) continue;
        char text[8];
        // Leading zeros are part of the code: 4293000042 leaves 42, which is written as 000042.
        std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(number % 1000000));
        *code = text;
        SecureZeroMemory(text, sizeof text);
        return true;
    }
}

}  // namespace cpace
}  // namespace companion
