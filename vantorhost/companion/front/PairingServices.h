// The operator's desk and the user's store of pairings as a connection's trust reaches them; the
// desk's answer, which comes on the desk's own thread, is handed to `answered` to take it on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vantorhost/companion/front/ConnectionTrust.h"

namespace companion {

class PairingServices : public TrustServices {
public:
    using Answered = std::function<void(uint64_t connection, PairingDesk::Answer answer)>;

    PairingServices(const TrustSettings& settings, Answered answered);

    bool preApproved(const std::string& origin, const PeerProcess& process) override;
    bool askOperator(uint64_t connection, const std::string& origin, const std::string& code,
                     PairingRefusal* refusal) override;
    void pairingEnded(uint64_t connection, PairingEnd end) override;
    unsigned long consentSeconds() override;
    void withdraw(uint64_t connection) override;
    bool findPairing(const std::string& keyId, Pairing* pairing) override;
    bool addPairing(const std::string& origin, const std::string& key, std::string* keyId, std::string* error) override;

private:
    const TrustSettings& settings_;
    Answered answered_;
};

}  // namespace companion
