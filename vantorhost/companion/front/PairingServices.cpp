// The desk and the store behind a connection's trust.
#include "vantorhost/companion/front/PairingServices.h"

#include "vantorhost/companion/common/Log.h"

namespace companion {

PairingServices::PairingServices(const TrustSettings& settings, Answered answered)
    : settings_(settings), answered_(std::move(answered)) {}

bool PairingServices::preApproved(const std::string& origin, const PeerProcess& process) {
    if (!settings_.approvedOrigins.originAllowed(origin)) return false;
    const BrowserVerdict verdict = browserVerdict(process.image, settings_.browsers, settings_.signatureHolds);
    if (preApprovalHolds(verdict)) return true;
    logLine("a pre-approved origin's peer is %s (process %lu): the operator is asked", browserVerdictText(verdict),
            static_cast<unsigned long>(process.id));
    return false;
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
