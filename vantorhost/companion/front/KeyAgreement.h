// X25519 (RFC 7748) for pairing. Wine's CNG makes key pairs but cannot derive
// the agreed secret, so the scalar multiplication comes from libgcrypt; the
// private scalar itself comes from the system random generator.
#pragma once

#include <string>

namespace companion {

class KeyAgreement {
public:
    static constexpr size_t kKeyBytes = 32;

    // A fresh key pair; false when no random bytes or no multiplication could be had.
    bool generate();
    const std::string& publicKey() const { return public_; }
    // The shared secret with `peerPublic` (32 bytes); false for a malformed key or one of low order,
    // which would give a secret every party knows.
    bool agree(const std::string& peerPublic, std::string* secret) const;
    ~KeyAgreement();

private:
    std::string private_;
    std::string public_;
};

}  // namespace companion
