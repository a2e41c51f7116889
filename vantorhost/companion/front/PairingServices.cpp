// The desk and the store behind a connection's trust.
#include "vantorhost/companion/front/PairingServices.h"

namespace companion {

PairingServices::PairingServices(const TrustSettings& settings, Answered answered)
    : settings_(settings), answered_(std::move(answered)) {}

bool PairingServices::preApproved(const std::string& origin) {
    return settings_.approvedOrigins.originAllowed(origin);
}

bool PairingServices::askOperator(uint64_t connection, const std::string& origin, const std::string& code,
                                  PairingRefusal* refusal) {
    Answered answered = answered_;
    if (settings_.desk && settings_.desk->ask(connection, origin, code,
                                              [answered, connection](PairingDesk::Answer answer) { answered(connection, answer); })) {
        return true;
    }
    *refusal = {"busy", "another pairing request waits for the operator; try again once it is answered"};
    return false;
}

void PairingServices::pairingEnded(uint64_t connection, PairingEnd) {
    if (settings_.desk) settings_.desk->withdraw(connection);
}

unsigned long PairingServices::consentSeconds() {
    return settings_.desk ? static_cast<unsigned long>(settings_.desk->consentMilliseconds() / 1000) : 0;
}

void PairingServices::withdraw(uint64_t connection) {
    if (settings_.desk) settings_.desk->withdraw(connection);
}

bool PairingServices::findPairing(const std::string& keyId, Pairing* pairing) {
    return pairings::find(keyId, pairing);
}

bool PairingServices::addPairing(const std::string& origin, const std::string& key, std::string* keyId, std::string* error) {
    return pairings::add(origin, key, keyId, error);
}

}  // namespace companion
