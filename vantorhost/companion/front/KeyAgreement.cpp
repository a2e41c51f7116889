// X25519 key pairs and agreed secrets for pairing, with libgcrypt's scalar multiplication.
#include "vantorhost/companion/front/KeyAgreement.h"

#include <windows.h>

#include <gcrypt.h>

#include "vantorhost/companion/front/Crypto.h"

namespace companion {

namespace {

// Does both halves of the key agreement with one scalar multiplication: generate() multiplies the
// base point by a fresh private scalar, agree() multiplies the peer's point by that same scalar.
// generate() has to succeed before agree() is of use.
bool multiply(const std::string& scalar, const std::string& point, std::string* out) {
    // Runs once, even with several threads; a failure is kept for the life of the process. The
    // version check must precede other libgcrypt calls.
    static const bool ready = [] {
        if (!gcry_check_version(GCRYPT_VERSION)) return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    if (!ready || scalar.size() != KeyAgreement::kKeyBytes || point.size() != KeyAgreement::kKeyBytes) return false;
    unsigned char result[KeyAgreement::kKeyBytes];
    if (gcry_ecc_mul_point(GCRY_ECC_CURVE25519, result, reinterpret_cast<const unsigned char*>(scalar.data()),
                           reinterpret_cast<const unsigned char*>(point.data())) != 0) {
        return false;
    }
    out->assign(reinterpret_cast<char*>(result), sizeof result);
    return true;
}

}  // namespace

bool KeyAgreement::generate() {
    if (!crypto::randomBytes(kKeyBytes, &private_)) return false;
    // Clamping: the scalar becomes a multiple of 8, with bit 255 clear and bit 254 set. A last
    // byte of 0xFF becomes 0x7F, 0x00 becomes 0x40.
    private_[0] = static_cast<char>(private_[0] & 248);
    private_[31] = static_cast<char>((private_[31] & 127) | 64);
    std::string base(kKeyBytes, '\0');
    // The curve's base point, u = 9, in little-endian order.
    base[0] = 9;
    return multiply(private_, base, &public_);
}

bool KeyAgreement::agree(const std::string& peerPublic, std::string* secret) const {
    if (private_.empty() || !multiply(private_, peerPublic, secret)) return false;
    // Zero only if all 32 bytes are. *secret is written even then, so callers must heed the
    // result.
    char any = 0;
    for (char c : *secret) any |= c;
    return any != 0;
}

KeyAgreement::~KeyAgreement() {
    SecureZeroMemory(&private_[0], private_.size());
}

}  // namespace companion
